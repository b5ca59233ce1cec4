/*
 * Checks the wire format without a network, by comparing builders and readers with messages
 * written out in hex. A message is a four-byte length that does not count itself, a checksum, a
 * sequence number and a kind of two bytes each, then fields made of a type byte, a letter and a
 * value. Builder cases run twice, once with ample room and once with one byte too few. Reader
 * tests first pass their bytes through CorvanelCheckMessage, so the samples carry valid checksums
 * and a refusal comes from the reader itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/corvanel/CorvanelReaders.h"
#include "net/corvanel/CorvanelRequests.h"
#include "net/corvanel/CorvanelWire.h"
#include "tests/net/corvanel/CorvanelTestBytes.h"

namespace qv {
namespace {

using namespace corvanel;
using test::Bytes;

// A message in a heap block of exactly its size, so a read past it is caught
// under the address sanitizer.
struct Exact {
  explicit Exact(std::string_view hex) {
    const std::vector<uint8_t> bytes = Bytes(hex);
    size = bytes.size();
    block = std::make_unique<uint8_t[]>(size);
    std::copy(bytes.begin(), bytes.end(), block.get());
  }
  // A sample that fails the check is reported here, and the test then goes on with an empty
  // message instead of stopping.
  CorvanelMessage Checked() const {
    const auto message = CorvanelCheckMessage(block.get(), size);
    EXPECT_TRUE(message.has_value());
    return message.value_or(CorvanelMessage{});
  }
  std::unique_ptr<uint8_t[]> block;
  size_t size = 0;
};

// The builder gets a buffer and its capacity and answers the total size of the message, or 0 if it
// does not fit.
struct BuildCase {
  const char* name;
  std::function<size_t(uint8_t*, size_t)> build;
  const char* expected;
};

void PrintTo(const BuildCase& build, std::ostream* out) { *out << build.name; }

// CorvanelBuildList takes the marker by pointer, and nullptr leaves the field out. A global gives
// the lambda below something to point at without a capture.
std::string_view kMarker = "x";

// In the first case the length 0C is 12, for 16 bytes in all. The types 10, 11, 12 and 13 hold
// values of 1, 2, 4 and 8 bytes, high byte first, and 20 holds a four-byte count and that many
// bytes. Texts such as paths count their closing NUL, so "/a" counts 3, while the data of a
// challenge answer does not: "bob" also counts 3.
const BuildCase kBuilds[] = {
    {"HelloNeverNoLogin", [](uint8_t* b, size_t c) { return CorvanelBuildHello(b, c, 1, 1, 1); },
     "00 00 00 0C D5 72 00 01 00 50 10 73 01 10 61 01"},
    {"HelloRequiredPassword",
     [](uint8_t* b, size_t c) { return CorvanelBuildHello(b, c, 1, 2, 2); },
     "00 00 00 0C D6 73 00 01 00 50 10 73 02 10 61 02"},
    {"HelloOtherwisePublicKey",
     [](uint8_t* b, size_t c) { return CorvanelBuildHello(b, c, 1, 3, 3); },
     "00 00 00 0C D7 74 00 01 00 50 10 73 03 10 61 03"},
    {"AnswerUserName",
     [](uint8_t* b, size_t c) { return CorvanelBuildChallengeAnswer(b, c, 7, 'l', "bob"); },
     "00 00 00 1D 3C A3 00 07 00 20 11 3E 01 00 11 23 21 00 10 61 02 10 69 6C 20 64 00 00 00 03 "
     "62 6F 62"},
    {"AnswerEmptyPassword",
     [](uint8_t* b, size_t c) { return CorvanelBuildChallengeAnswer(b, c, 8, 'p', ""); },
     "00 00 00 1A CE DF 00 08 00 20 11 3E 01 00 11 23 21 00 10 61 02 10 69 70 20 64 00 00 00 00"},
    {"AnswerUnknownType",
     [](uint8_t* b, size_t c) {
       // The status goes out as 54 16, and the 27 characters of the text with their NUL give the
       // count 1C, which is 28.
       return CorvanelBuildChallengeRefusal(b, c, 9, kInvalidArgument,
                                            "Unknown authentication type");
     },
     "00 00 00 30 2F 26 00 09 00 20 11 3E 01 00 11 23 54 16 20 2A 00 00 00 1C 55 6E 6B 6E 6F 77 6E "
     "20 61 75 74 68 65 6E 74 69 63 61 74 69 6F 6E 20 74 79 70 65 00"},
    {"List", [](uint8_t* b, size_t c) { return CorvanelBuildList(b, c, 2, "/a", nullptr); },
     "00 00 00 0F D6 51 00 02 02 00 20 70 00 00 00 03 2F 61 00"},
    {"ListContinuation",
     [](uint8_t* b, size_t c) { return CorvanelBuildList(b, c, 3, "/a", &kMarker); },
     "00 00 00 17 6F C0 00 03 02 00 20 70 00 00 00 03 2F 61 00 20 6D 00 00 00 02 78 00"},
    {"ItemInfo",
     [](uint8_t* b, size_t c) { return CorvanelBuildPathRequest(b, c, kItemInfo, 4, "/f"); },
     "00 00 00 0F DD 52 00 04 03 00 20 70 00 00 00 03 2F 66 00"},
    {"GetPiece", [](uint8_t* b, size_t c) { return CorvanelBuildGetPiece(b, c, 5, "/f", 0x1234); },
     "00 00 00 19 03 F6 00 05 04 00 20 70 00 00 00 03 2F 66 00 13 6F 00 00 00 00 00 00 12 34"},
    {"PutPiece",
     [](uint8_t* b, size_t c) {
       // The data goes in first, where the buffer has room for it.
       if (c >= kCorvanelPutDataOffset + 3) std::memcpy(b + kCorvanelPutDataOffset, "abc", 3);
       // The whole piece takes 26 + 3 = 29 bytes. In the run that is one byte short the copy above
       // is skipped, and this call must find the lack of room by itself.
       return CorvanelFinishPutPiece(b, c, 6, 16, 3);
     },
     "00 00 00 19 4F FB 00 06 04 01 13 6F 00 00 00 00 00 00 00 10 20 64 00 00 00 03 61 62 63"},
    {"ClosingPut",
     [](uint8_t* b, size_t c) { return CorvanelBuildPathRequest(b, c, kPutFile, 7, "/f"); },
     "00 00 00 0F E1 53 00 07 04 01 20 70 00 00 00 03 2F 66 00"},
    {"Move", [](uint8_t* b, size_t c) { return CorvanelBuildMove(b, c, 8, "/a", "/b"); },
     "00 00 00 18 2E 21 00 08 04 02 20 70 00 00 00 03 2F 61 00 20 69 00 00 00 03 2F 62 00"},
    {"EmptyTextCountsNothing",
     [](uint8_t* b, size_t c) { return CorvanelBuildPathRequest(b, c, kCreateFolder, 9, ""); },
     "00 00 00 0C 79 25 00 09 05 00 20 70 00 00 00 00"},
    {"DispatcherLookup",
     [](uint8_t* b, size_t c) { return CorvanelBuildDispatcherLookup(b, c, "acc", "pw"); },
     "00 00 00 19 C0 94 00 00 20 02 20 6C 00 00 00 04 61 63 63 00 20 70 00 00 00 03 70 77 00"},
};

class Builders : public testing::TestWithParam<BuildCase> {};

TEST_P(Builders, WriteTheBytesOfTheProtocol) {
  const std::vector<uint8_t> expected = Bytes(GetParam().expected);
  // Filled with EE, so a byte that the builder counts but does not write shows up in the
  // comparison.
  std::vector<uint8_t> buffer(512, 0xEE);
  const size_t total = GetParam().build(buffer.data(), buffer.size());
  buffer.resize(total);
  EXPECT_EQ(buffer, expected);
}

TEST_P(Builders, AnswerZeroWhenOneByteDoesNotFit) {
  const size_t needed = Bytes(GetParam().expected).size();
  // The block is exactly one byte short, so a builder that writes before checking the room runs
  // past its end, which the address sanitizer reports.
  std::vector<uint8_t> buffer(needed - 1);
  EXPECT_EQ(GetParam().build(buffer.data(), buffer.size()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Corvanel, Builders, testing::ValuesIn(kBuilds),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CorvanelWire, ChecksumReadsWordsLowByteFirstAndAddsAnOddLastByte) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03};
  // The first word is 0x0201 and the odd byte adds 0x03, which gives 0x0204.
  EXPECT_EQ(CorvanelChecksum(bytes, 3), 0x0204);
  const uint8_t wrap[] = {0xFF, 0xFF, 0x02, 0x00};
  // 0xFFFF + 0x0002 is 0x10001. The carry is dropped and not added back, which leaves 0x0001.
  EXPECT_EQ(CorvanelChecksum(wrap, 4), 0x0001);
}

TEST(CorvanelWire, AMessageOfTenBytesIsValidAndHasNoReplyStatus) {
  // The smallest message: the length 6 covers only the checksum, the sequence and the kind. The
  // checksum 21 00 is the sum of the words 0x0100 and 0x2000.
  const Exact empty("00 00 00 06 21 00 00 01 00 20");
  const CorvanelMessage message = empty.Checked();
  EXPECT_EQ(message.kind, kReply);
  EXPECT_EQ(message.sequence, 1);
  CorvanelReplyHeader header;
  // A reply without fields is well formed, so the lack of a status is reported by the header
  // reader and not by the check.
  EXPECT_EQ(CorvanelParseReplyHeader(message, header), kNoStatus);
}

TEST(CorvanelWire, CheckRefusesABadChecksumAShortHeaderAndMissingBytes) {
  std::vector<uint8_t> good = Bytes("00 00 00 0F DD 52 00 04 03 00 20 70 00 00 00 03 2F 66 00");
  ASSERT_TRUE(CorvanelCheckMessage(good.data(), good.size()));
  // The length field promises 19 bytes and only 18 are given.
  EXPECT_FALSE(CorvanelCheckMessage(good.data(), good.size() - 1));
  std::vector<uint8_t> flipped = good;
  // Byte 17 is the "f" of the path, so one changed data bit no longer matches the stored checksum.
  flipped[17] ^= 1;
  EXPECT_FALSE(CorvanelCheckMessage(flipped.data(), flipped.size()));
  // A length of 5 cannot hold the six bytes of checksum, sequence and kind.
  const std::vector<uint8_t> shortHeader = Bytes("00 00 00 05 00 00 00 00 00 00");
  EXPECT_FALSE(CorvanelCheckMessage(shortHeader.data(), shortHeader.size()));
  // Adding the four length bytes to FF FF FF FF in 32 bits would wrap to 3, which seems to fit
  // into these 11 bytes.
  const std::vector<uint8_t> huge = Bytes("FF FF FF FF 00 00 00 00 00 00 00");
  EXPECT_FALSE(CorvanelCheckMessage(huge.data(), huge.size()));
}

TEST(CorvanelWire, MessagesAreToldFromTlsRecordsByTheirFirstFieldType) {
  // The first field type is at offset 10, so 11 bytes are enough to decide: 10 and 20 are field
  // types, while the record in the third line has 50 there. The last line ends before that offset
  // and cannot be judged.
  EXPECT_TRUE(CorvanelLooksLikeMessage(Bytes("00 00 00 0C D5 72 00 01 00 50 10").data(), 11));
  EXPECT_TRUE(CorvanelLooksLikeMessage(Bytes("00 00 00 0C D5 72 00 01 00 50 20").data(), 11));
  EXPECT_FALSE(CorvanelLooksLikeMessage(Bytes("16 03 01 00 0C D5 72 00 01 00 50 14").data(), 11));
  EXPECT_FALSE(CorvanelLooksLikeMessage(Bytes("00 00 00 06 21 00 00 01 00 20").data(), 10));
}

TEST(CorvanelWire, StatusTextsNameTheKnownCodes) {
  // The code is split into its top digit, its second digit and its low byte in decimal: 0x5402
  // reads 5-4-2. A success has no text before the numbers.
  EXPECT_EQ(CorvanelStatusText(kNotFound), "No such file or directory: 5-4-2");
  EXPECT_EQ(CorvanelStatusText(kSuccess), "2-1-0");
  EXPECT_EQ(CorvanelStatusText(kAuthRefused), "Authentification failed: 5-3-0");
  EXPECT_EQ(CorvanelStatusText(kMarkerNotFound), "Marker isn't found: 5-4-201");
}

TEST(CorvanelWire, LocalErrorsMapToStatuses) {
  EXPECT_EQ(StatusOfWin32Error(2), kNotFound);
  EXPECT_EQ(StatusOfWin32Error(3), kNotFound);
  EXPECT_EQ(StatusOfWin32Error(5), kAccessDenied);
  // An error without a status of its own is put into the low byte of 0x5400: 112 is 0x70.
  EXPECT_EQ(StatusOfWin32Error(112), 0x5470);
}

TEST(CorvanelWire, UnixTimesBecomeFileTimes) {
  // File times count steps of 100 nanoseconds from 1601, so the Unix epoch lies 11644473600
  // seconds, times 10000000, after their zero.
  EXPECT_EQ(CorvanelFileTimeOf(0), 116444736000000000ull);
}

TEST(CorvanelReaders, Greeting) {
  // After the kind that is answered (00 50) and the status (21 00) come 'v' = 2, an empty 'm', 'b'
  // = 00 01 00 00, which is 65536, and 's' = 0.
  const Exact bytes(
      "00 00 00 1D 2E E4 00 01 00 20 11 3E 00 50 11 23 21 00 10 76 02 10 6D 00 12 62 00 01 00 00 "
      "10 73 00");
  const CorvanelMessage message = bytes.Checked();
  CorvanelReplyHeader header;
  EXPECT_EQ(CorvanelParseReplyHeader(message, header), kSuccess);
  EXPECT_EQ(header.answeredKind, kHello);
  CorvanelGreeting greeting;
  EXPECT_EQ(CorvanelReadGreeting(message, greeting), kSuccess);
  EXPECT_EQ(greeting.version, 2);
  EXPECT_EQ(greeting.bufferSize, 65536u);
  EXPECT_EQ(greeting.startTls, 0);
}

TEST(CorvanelReaders, AuthenticationResults) {
  // Shared by both readings. The accepted one comes first, so hasText is checked before a message
  // with a text has been read.
  CorvanelAuthResult result;
  const Exact accepted(
      "00 00 00 1A FA 27 00 08 00 10 13 6B 00 00 00 00 00 00 01 00 13 76 00 00 00 00 00 00 00 01");
  EXPECT_EQ(CorvanelReadAuthResult(accepted.Checked(), result), kSuccess);
  EXPECT_EQ(result.exchange, 0x0100u);
  EXPECT_EQ(result.verdict, 1u);
  EXPECT_FALSE(result.hasText);
  const Exact refused(
      "00 00 00 23 D8 B5 00 08 00 10 13 6B 00 00 00 00 00 00 01 00 13 76 00 00 00 00 00 00 00 00 "
      "20 6D 00 00 00 03 6E 6F 00");
  EXPECT_EQ(CorvanelReadAuthResult(refused.Checked(), result), kSuccess);
  EXPECT_EQ(result.verdict, 0u);
  // The count 3 includes the closing NUL, which is not part of the text handed out.
  EXPECT_EQ(result.text, "no");
}

TEST(CorvanelReaders, ListItemsInTheServersOrderWithTheLastNameAsMarker) {
  // Each 'i' field wraps one item and counts its bytes: 36 for "a.txt", of which 12 are the name
  // field, 10 the size, 10 the time and 4 the attributes, and 34 for the shorter "sub".
  const Exact bytes(
      "00 00 00 60 C2 D0 00 02 00 20 11 3E 02 00 11 23 31 00 20 69 00 00 00 24 20 6E 00 00 00 06 "
      "61 2E 74 78 74 00 13 73 00 00 00 00 00 00 00 05 13 74 00 00 00 00 00 00 00 00 11 61 00 20 "
      "20 69 00 00 00 22 20 6E 00 00 00 04 73 75 62 00 13 73 00 00 00 00 00 00 00 00 13 74 00 00 "
      "00 00 5F 5E 10 00 11 61 00 10");
  const CorvanelMessage message = bytes.Checked();
  CorvanelReplyHeader header;
  // 0x3100 and not kSuccess: the list goes on, and the marker returned below is what the next
  // request has to carry.
  EXPECT_EQ(CorvanelParseReplyHeader(message, header), 0x3100);
  std::vector<CorvanelListItem> items;
  std::string_view marker;
  EXPECT_EQ(CorvanelReadListItems(
                message, [&](const CorvanelListItem& item) { items.push_back(item); }, marker),
            2u);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "a.txt");
  EXPECT_EQ(items[0].size, 5u);
  EXPECT_EQ(items[0].attributes, 0x20);
  EXPECT_EQ(items[1].name, "sub");
  EXPECT_EQ(items[1].time, 1600000000u);
  EXPECT_EQ(items[1].attributes, 0x10);
  // The marker is the name of the last item read, not a field of its own in the reply.
  EXPECT_EQ(marker, "sub");
}

TEST(CorvanelReaders, ItemInformationPieceAndPutAnswer) {
  CorvanelItemInfo info;
  const Exact infoBytes(
      "00 00 00 26 1D F0 00 04 00 20 11 3E 03 00 11 23 21 00 13 73 00 00 00 00 00 00 04 D2 13 74 "
      "00 00 00 00 5F 5E 10 00 11 61 00 20");
  EXPECT_EQ(CorvanelReadItemInfo(infoBytes.Checked(), info), kSuccess);
  EXPECT_EQ(info.size, 1234u);
  EXPECT_EQ(info.time, 1600000000u);
  EXPECT_EQ(info.attributes, 0x20);

  CorvanelPiece piece;
  // The data comes before its offset and the total size, so the reader has to go through the whole
  // message before the piece can be judged.
  const Exact pieceBytes(
      "00 00 00 2D E8 91 00 05 00 20 11 3E 04 00 11 23 21 00 20 64 00 00 00 05 68 65 6C 6C 6F 13 "
      "6F 00 00 00 00 00 00 00 00 13 73 00 00 00 00 00 00 00 05");
  EXPECT_EQ(CorvanelReadPiece(pieceBytes.Checked(), piece), kSuccess);
  EXPECT_EQ(std::string(piece.data.begin(), piece.data.end()), "hello");
  // Kept apart from the value because a total of 0 is valid for an empty file, while a piece
  // without the field is not acceptable in a download.
  EXPECT_TRUE(piece.hasTotalSize);
  EXPECT_EQ(piece.totalSize, 5u);

  CorvanelPutAnswer answer;
  // The answer repeats the offset (16) and the number of bytes taken (3) of the piece it belongs
  // to.
  const Exact putBytes(
      "00 00 00 22 6D 6D 00 06 00 20 11 3E 04 01 11 23 21 00 13 6F 00 00 00 00 00 00 00 10 13 63 "
      "00 00 00 00 00 00 00 03");
  EXPECT_EQ(CorvanelReadPutAnswer(putBytes.Checked(), answer), kSuccess);
  EXPECT_EQ(answer.offset, 16u);
  EXPECT_EQ(answer.count, 3u);
}

TEST(CorvanelReaders, DispatcherReplyComesByteReversed) {
  // The address arrives as 01 00 00 7F and the port as 59 1F, low byte first unlike other numbers:
  // reversed they are 0x7F000001 and 0x1F59, which is 8025.
  const Exact bytes("00 00 00 10 8F 7D 00 00 00 20 12 61 01 00 00 7F 11 70 59 1F");
  CorvanelServerAddress server;
  EXPECT_EQ(CorvanelReadDispatcherReply(bytes.Checked(), server), kSuccess);
  EXPECT_EQ(server.address, 0x7F000001u);
  EXPECT_EQ(server.port, 8025);
}

TEST(CorvanelReaders, ReplyHeaderTextAndItsAbsence) {
  CorvanelReplyHeader header;
  const Exact withText(
      "00 00 00 23 9D EA 00 03 00 20 11 3E 03 00 11 23 54 02 20 2A 00 00 00 05 67 6F 6E 65 00 13 "
      "73 00 00 00 00 00 00 00 09");
  EXPECT_EQ(CorvanelParseReplyHeader(withText.Checked(), header), kNotFound);
  EXPECT_EQ(header.text, "gone");
  // Here another field stands between the status and the text. The text counts only directly after
  // the status, so it is not taken.
  const Exact late(
      "00 00 00 1C FF 7F 00 03 00 20 11 3E 03 00 11 23 54 02 10 78 01 20 2A 00 00 00 05 6C 61 74 "
      "65 00");
  EXPECT_EQ(CorvanelParseReplyHeader(late.Checked(), header), kNotFound);
  // The same header object held "gone" before, so this also shows that the parser clears the old
  // text.
  EXPECT_EQ(header.text, "");
}

struct MalformedCase {
  const char* name;
  const char* bytes;
  std::function<CorvanelStatus(const CorvanelMessage&)> read;
  CorvanelStatus expected;
};

void PrintTo(const MalformedCase& malformed, std::ostream* out) { *out << malformed.name; }

CorvanelStatus ReadInfo(const CorvanelMessage& message) {
  CorvanelItemInfo info;
  // The samples that use this helper hide a nonzero size behind a field that ends the walk, or
  // give it a count that runs past the message. A size that gets through turns success into
  // kProtocolError and fails the case.
  const CorvanelStatus status = CorvanelReadItemInfo(message, info);
  // Whatever the fields say, nothing past the unknown field is taken.
  return status == kSuccess && info.size != 0 ? kProtocolError : status;
}

// Two kinds of damage are told apart. A known letter with the wrong type is refused with
// kInvalidArgument, even where its value would be right, while an unknown type or a count past the
// end (50 bytes announced, 2 present) only stops the walk and keeps what was read before it.
const MalformedCase kMalformed[] = {
    {"NoStatus", "00 00 00 15 6A 20 00 03 00 20 11 3E 03 00 20 2A 00 00 00 05 74 65 78 74 00",
     [](const CorvanelMessage& m) {
       CorvanelReplyHeader header;
       return CorvanelParseReplyHeader(m, header);
     },
     kNoStatus},
    {"WrongTypeInItemInformation",
     "00 00 00 22 C0 80 00 04 00 20 11 3E 03 00 11 23 21 00 12 73 00 00 04 D2 13 74 00 00 00 00 "
     "00 00 00 01 11 61 00 20",
     [](const CorvanelMessage& m) {
       CorvanelItemInfo info;
       return CorvanelReadItemInfo(m, info);
     },
     kInvalidArgument},
    {"UnknownTypeStopsTheWalk",
     "00 00 00 1C 75 8A 00 03 00 20 11 3E 03 00 11 23 21 00 30 73 01 02 13 73 00 00 00 00 00 00 "
     "00 09",
     ReadInfo, kSuccess},
    {"CountPastTheEnd",
     "00 00 00 16 2B 67 00 03 00 20 11 3E 03 00 11 23 21 00 20 73 00 00 00 32 01 02", ReadInfo,
     kSuccess},
    {"ChallengeFieldOfAnotherType", "00 00 00 0D D3 8E 00 07 01 00 11 61 00 02 10 69 6C",
     [](const CorvanelMessage& m) {
       // The value 2 is the usual one, but it comes in a two-byte field where one byte is
       // expected.
       CorvanelChallenge challenge;
       return CorvanelReadChallenge(m, challenge);
     },
     kInvalidArgument},
    {"ResultExchangeOfAnotherType",
     "00 00 00 14 FA 25 00 08 00 10 11 6B 01 00 13 76 00 00 00 00 00 00 00 01",
     [](const CorvanelMessage& m) {
       CorvanelAuthResult result;
       return CorvanelReadAuthResult(m, result);
     },
     kInvalidArgument},
    {"DispatcherPortZero", "00 00 00 10 70 24 00 00 00 20 12 61 01 00 00 7F 11 70 00 00",
     [](const CorvanelMessage& m) {
       // The address in this reply is valid, so the zero port alone has to cause the refusal.
       CorvanelServerAddress server;
       return CorvanelReadDispatcherReply(m, server);
     },
     kInvalidArgument},
    {"DispatcherAddressOfAnotherType",
     "00 00 00 14 8F 7E 00 00 00 20 13 61 00 00 00 00 01 00 00 7F 11 70 59 1F",
     [](const CorvanelMessage& m) {
       CorvanelServerAddress server;
       return CorvanelReadDispatcherReply(m, server);
     },
     kInvalidArgument},
};

class MalformedMessages : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedMessages, AnswerTheirStatusWithoutReadingPastTheMessage) {
  const Exact bytes(GetParam().bytes);
  // Checked() runs first, so a sample with a wrong checksum fails there and is not mistaken for a
  // refusal by the reader.
  EXPECT_EQ(GetParam().read(bytes.Checked()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Corvanel, MalformedMessages, testing::ValuesIn(kMalformed),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CorvanelReaders, ListRecordsWithFieldsOfAnotherTypeReadThemAsZero) {
  // One record: 'n' as a byte field, 's' as a 64-bit number.
  const Exact bytes(
      "00 00 00 21 7B 30 00 02 00 20 11 3E 02 00 11 23 21 00 20 69 00 00 00 0D 10 6E 41 13 73 00 "
      "00 00 00 00 00 00 07");
  const CorvanelMessage message = bytes.Checked();
  std::vector<CorvanelListItem> items;
  std::string_view marker = "old";
  CorvanelReadListItems(
      message, [&](const CorvanelListItem& item) { items.push_back(item); }, marker);
  // Unlike item information, a list does not refuse a field of the wrong type: the item is still
  // handed on, with that field empty and the others kept.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "");
  EXPECT_EQ(items[0].size, 7u);
}

}  // namespace
}  // namespace qv
