/*
 * Compares MD5, SHA-256 and HMAC-SHA256 with published test vectors and with the openssl command
 * line tool. The digests are computed both in one call and in pieces through a state object, and
 * both ways must give the same hexadecimal text. Further tests cover reuse of a state after
 * finishing, null buffers of length zero and keys given in Base64. The last fixture writes a data
 * file and has openssl hash it, so that tool must be installed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/values/Encoding.h"
#include "framework/values/Hashing.h"
#include "tests/support/ScratchFolder.h"

namespace {

template <typename Bytes>
std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned is essential: a string's char may be signed, and shifting a negative value would give
  // a negative index. The byte 0xAA gives 10 twice, hence aa.
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::string Bytes(const std::string& hex) {
  std::string out;
  // Takes two digits at a time, so 0b becomes the byte 11. The bound is written as i + 1 because
  // size() - 1 would wrap around for an empty text; a single digit left at the end is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string MD5Hex(const std::string& text) {
  qv::MD5Digest digest;
  qv::MD5(text.data(), text.size(), digest);
  return Hex(digest);
}

std::string Sha256Hex(const std::string& text) {
  qv::Sha256Digest digest;
  Sha256(text.data(), text.size(), digest);
  return Hex(digest);
}

std::string HmacHex(const std::string& key, const std::string& message) {
  qv::Sha256Digest digest;
  HmacSha256(key.data(), key.size(), message.data(), message.size(), digest);
  return Hex(digest);
}

// Feeds the text in pieces of the given size, so partial blocks are buffered.
template <typename State, typename Digest, typename Update, typename Final>
std::string InPieces(const std::string& text, size_t piece, Update update, Final final) {
  State state;
  // The last piece may be shorter: 80 characters in pieces of 63 are fed as 63 and 17. An empty
  // text is never fed at all, so the state is finished untouched. The piece size must not be 0, or
  // the loop would not end.
  for (size_t i = 0; i < text.size(); i += piece)
    update(state, text.data() + i, std::min(piece, text.size() - i));
  Digest digest;
  final(state, digest);
  return Hex(digest);
}

std::string MD5InPieces(const std::string& text, size_t piece) {
  // MD5Final takes the digest first and the state second, the reverse of Sha256Final, so the
  // lambda swaps them to fit InPieces.
  return InPieces<qv::MD5State, qv::MD5Digest>(
      text, piece, MD5Update, [](qv::MD5State& s, qv::MD5Digest& d) { MD5Final(d, s); });
}

std::string Sha256InPieces(const std::string& text, size_t piece) {
  return InPieces<qv::Sha256State, qv::Sha256Digest>(text, piece, Sha256Update, Sha256Final);
}

struct Vector {
  std::string message;
  std::string hex;
};

TEST(Hashing, MD5MatchesTheReferenceSuite) {
  const Vector vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(MD5Hex(v.message), v.hex) << v.message;
    // Both hashes work on blocks of 64 bytes. Pieces of 63 and 65 make the buffered rest shift
    // against the block boundary, 64 hits it exactly, and 1 and 3 fill a block slowly.
    for (size_t piece : {1, 3, 63, 64, 65})
      EXPECT_EQ(MD5InPieces(v.message, piece), v.hex) << piece;
  }
}

TEST(Hashing, Sha256MatchesTheStandardVectors) {
  // Padding adds one byte and an 8-byte length. The 56-byte message then needs 65 bytes, one more
  // than a block, so it is finished in a second one.
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& v : vectors) {
    // Labelled by length, since printing a million letters would bury the failure.
    EXPECT_EQ(Sha256Hex(v.message), v.hex) << v.message.size();
    for (size_t piece : {1, 55, 64, 65, 1000})
      EXPECT_EQ(Sha256InPieces(v.message, piece), v.hex) << piece;
  }
}

TEST(Hashing, HmacSha256MatchesTheStandardVectors) {
  // Longer than the 64-byte block, so HMAC hashes this key first. The shorter keys below, of 20, 4
  // and 25 bytes, are filled up with zeros instead.
  const std::string longKey(131, '\xAA');
  const struct {
    std::string key;
    std::string message;
    std::string hex;
  } vectors[] = {
      {std::string(20, '\x0B'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xAA'), std::string(50, '\xDD'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {Bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xCD'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {longKey,
       "This is a test using a larger than block-size key and a larger than block-size data. The "
       "key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& v : vectors) EXPECT_EQ(HmacHex(v.key, v.message), v.hex) << v.message;
}

TEST(Hashing, FinishingStartsTheStateOver) {
  qv::MD5State md5;
  qv::MD5Digest md5Digest;
  MD5Update(md5, "junk", 4);
  MD5Final(md5Digest, md5);
  // The state is used again without being set up anew; anything left over from the first message
  // would change this digest.
  MD5Update(md5, "abc", 3);
  MD5Final(md5Digest, md5);
  EXPECT_EQ(Hex(md5Digest), MD5Hex("abc"));

  qv::Sha256State sha;
  qv::Sha256Digest shaDigest;
  Sha256Update(sha, "junk", 4);
  Sha256Final(sha, shaDigest);
  // Finished a second time with nothing fed in between, so the result must be the digest of an
  // empty message.
  Sha256Final(sha, shaDigest);
  EXPECT_EQ(Hex(shaDigest), Sha256Hex(""));
}

TEST(Hashing, EmptyInputMayComeWithoutABuffer) {
  qv::MD5Digest md5;
  qv::MD5(nullptr, 0, md5);
  EXPECT_EQ(Hex(md5), MD5Hex(""));
  qv::Sha256Digest sha;
  Sha256(nullptr, 0, sha);
  EXPECT_EQ(Hex(sha), Sha256Hex(""));
  // A null key of length 0 is accepted as well and counts as an empty key.
  HmacSha256(nullptr, 0, nullptr, 0, sha);
  EXPECT_EQ(Hex(sha), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Hashing, Base64KeyIsDecodedBeforeSigning) {
  const std::string message =
      "GET\n\n\nx-ms-date:Mon, 01 Jan 2024 00:00:00 GMT\n/account/container";
  const struct {
    std::string keyText;
    std::string key;
  } cases[] = {
      {"a2V5", "key"}, {"a2V5MQ==", "key1"}, {"a2V5MTI=", "key12"}, {"a2V5MTI=ignored", "key12"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto digest = HmacSha256Base64Key(message.data(), message.size(), c.keyText);
    ASSERT_TRUE(digest) << c.keyText;
    // The expected value is signed with the raw key, so a digest made with the undecoded text
    // would not match.
    EXPECT_EQ(Hex(*digest), HmacHex(c.key, message)) << c.keyText;
  }
}

class HashingAgainstOpenssl : public ::testing::Test {
 protected:
  // The length 100003 is 1562 blocks and 35 bytes, so the last block is a partial one.
  void SetUp() override {
    // Enough bytes for many blocks, in a pattern that is not block-periodic.
    uint32_t x = 12345;
    for (int i = 0; i < 100003; ++i) {
      // Unsigned arithmetic wraps around at 32 bits by definition, so each run gets the same
      // bytes. The top byte is taken because the low bits of such a generator repeat after short
      // periods.
      x = x * 1103515245 + 12345;
      m_data += char(x >> 24);
    }
    // The stream is a temporary: it is closed at the end of this statement, so the file is
    // complete before openssl reads it.
    std::ofstream(m_file, std::ios::binary) << m_data;
  }
  // The first word of the tool's "-r" output: the digest in hexadecimal.
  std::string Openssl(const std::string& arguments) const {
    const std::string command = "openssl dgst -r " + arguments + " " + m_file;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[512] = {};
    // Without the tool the shell still starts but prints nothing to this pipe; the result is then
    // empty and the comparison fails.
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string out = read ? line : "";
    return out.substr(0, out.find(' '));
  }

  const qv::test::ScratchFolder m_folder;
  // Built from m_folder, which therefore has to be declared first.
  const std::string m_file = m_folder / "data.bin";
  std::string m_data;
};

TEST_F(HashingAgainstOpenssl, DigestsAgree) {
  EXPECT_EQ(MD5Hex(m_data), Openssl("-md5"));
  EXPECT_EQ(MD5InPieces(m_data, 1000), Openssl("-md5"));
  EXPECT_EQ(Sha256Hex(m_data), Openssl("-sha256"));
  EXPECT_EQ(Sha256InPieces(m_data, 777), Openssl("-sha256"));
}

TEST_F(HashingAgainstOpenssl, HmacAgreesForKeysAroundTheBlockSize) {
  // A key of 64 bytes is the longest used as it is; from 65 on it is hashed first.
  for (size_t keyLength : {1, 32, 63, 64, 65, 200}) {
    std::string key;
    // The values wrap around at 256, so byte 73 is 0. The longest key contains it and would be cut
    // short if it were treated as a C string.
    for (size_t i = 0; i < keyLength; ++i) key += char(i * 7 + 1);
    // Passed in hexadecimal because these bytes could not stand in a shell command.
    EXPECT_EQ(HmacHex(key, m_data), Openssl("-sha256 -mac HMAC -macopt hexkey:" + Hex(key)))
        << keyLength;
  }
}

}  // namespace
