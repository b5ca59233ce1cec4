/*
 * Exercises what CInternetEngine does without a server: content types by file name, the last
 * recorded error, file sizes, and the copying of bodies into and out of sync buffers. The storage
 * operations are stubbed, and the one lookup that succeeds hands back a record the test filled in,
 * so the base class's own work is all that is measured. Errors leave it by two ways, the client's
 * error text and a published error that TakeNetError fetches, and several tests compare the two.
 * The last test checks the table from curl results to internet error codes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "attributes/InternetEngine.h"
#include "attributes/SyncErrors.h"
#include "platform/HttpConnection.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv {
namespace {

using test::BufferOf;
using test::NewBuffer;

// The base with its abstract operations answering nothing, and the records
// a test gives it.
class BaseClient final : public test::WithoutStorageOperations<CInternetEngine> {
 public:
  FindData m_Record;
  bool GetFile(const std::string&, const std::string&, InternetProgressFn, void*) override {
    return false;
  }
  bool PutFile(const std::string&, const std::string&, InternetProgressFn, void*) override {
    return false;
  }
  bool GetFileCharacteristicsByPath(const std::string&, FindData& found) override {
    // Any path is found with the same record, so GetFileSize can be tested by filling m_Record
    // alone.
    found = m_Record;
    return true;
  }
};

TEST(MimeTypes, ExtensionsMapToTheirContentTypes) {
  struct Case {
    const char* name;
    const char* type;
    bool known;
  };
  // The part after the last dot decides, in either case: a.b.html counts as html, archive.tar.gz
  // as the unlisted gz. A name without a dot, or ending in one, has no extension and gets the
  // default type.
  const Case cases[] = {
      {"report.PDF", "application/pdf", true},
      {"page.htm", "text/html", true},
      {"a.b.html", "text/html", true},
      {"call.323", "text/h323", true},
      {"schema.xsd", "application/xml", true},
      {"setup.exe", "application/x-msdownload", true},
      {"letter.docx",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document", true},
      {"clip.ogg", "video/x-ogg", true},
      {"archive.tar.gz", "binary/octet-stream", false},
      {"data.json", "binary/octet-stream", false},
      {"packed.7z", "binary/octet-stream", false},
      {"README", "binary/octet-stream", false},
      {"ends.with.", "binary/octet-stream", false},
  };
  for (const Case& c : cases) {
    // The old value shows that the type is written even when the result is false.
    std::string type = "stale";
    EXPECT_EQ(CInternetEngine::GetMimeType(c.name, type), c.known) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
}

TEST(ClientErrorRecord, OnlyTheLastLineOfAnErrorTextIsReported) {
  BaseClient client;
  EXPECT_EQ(client.GetLastErrorText(), "");
  // The line end that closes the text does not count as the start of an empty last line.
  client.SetErrorText("first line\r\nsecond line\r\nlast line\r\n");
  EXPECT_EQ(client.GetLastErrorText(), "last line");
  client.SetErrorText("one line\n");
  EXPECT_EQ(client.GetLastErrorText(), "one line");
  // A single line of 5000 characters comes back cut to 4095.
  client.SetErrorText(std::string(5000, 'x'));
  EXPECT_EQ(client.GetLastErrorText().size(), 4095u);
}

TEST(ClientErrorRecord, ReportLastErrorCarriesTheTextOrTheCode) {
  BaseClient client;
  // With nothing recorded the result is still a failure, so a caller can return it as it is.
  EXPECT_EQ(client.ReportLastError("tst::nothing_recorded"), E_FAIL);
  EXPECT_EQ(test::TakeNetError().label, "tst::nothing_recorded");
  client.SetErrorText("the server went away");
  EXPECT_EQ(client.ReportLastError("tst::text"), E_FAIL);
  const auto published = test::TakeNetError();
  EXPECT_EQ(published.description, "the server went away");
  EXPECT_EQ(published.label, "tst::text");
  // The code takes over from the text set before. 12002 + 0xA000 is 52962, or 0xCEE2, so the
  // result is 0x8804CEE2.
  client.SetErrorCode(12002, CID());
  EXPECT_EQ(client.ReportLastError("tst::code"),
            static_cast<HRESULT>(0x88040000u | (12002 + 0xA000)));
}

TEST(ClientErrorRecord, TransportFailuresKeepTheirWholeText) {
  BaseClient client;
  client.SetErrorFromException({12029, "Failed to connect to 127.0.0.1 port 9: refused"});
  EXPECT_EQ(client.GetLastErrorText(), "Failed to connect to 127.0.0.1 port 9: refused");
}

TEST(ClientSizes, AFileOverFourGibibytesKeepsItsSize) {
  BaseClient client;
  // The high half counts units of 4 GiB: 2 * 4294967296 + 5 is 8589934597.
  client.m_Record.nFileSizeHigh = 2;
  client.m_Record.nFileSizeLow = 5;
  uint64_t size = 0;
  ASSERT_TRUE(client.GetFileSize("/big", size));
  EXPECT_EQ(size, (uint64_t{2} << 32) + 5);
}

TEST(ClientBuffers, AnEmptyBufferIsNoBodyAndNoByteArray) {
  BaseClient client;
  HttpConnection connection("test");
  HttpFailure failure;
  ASSERT_TRUE(connection.Open(test::LoopbackServer(9), failure));
  const auto request = connection.OpenRequest("PUT", "/x");
  // The refusal comes from the buffer, which has no first block, so it does not matter whether
  // anything listens on port 9.
  EXPECT_FALSE(client.InternetFileWriteBuffer(*request, NewBuffer().Get()));
  EXPECT_EQ(client.GetLastErrorText(), "ie::InternetFileWriteBuffer::GetHeadPosition");
  // Takes away what the failed write may have published, so that the empty label below speaks for
  // SyncBufferToByteArray alone.
  test::TakeNetError();
  EXPECT_FALSE(CInternetEngine::SyncBufferToByteArray(NewBuffer().Get()));
  EXPECT_EQ(test::TakeNetError().label, "");
}

TEST(ClientBuffers, ByteArrayJoinsTheBlocksBehindAZero) {
  auto buffer = BufferOf("first ");
  void* block = nullptr;
  ASSERT_EQ(buffer->AllocateBlock(&block, 6), S_OK);
  std::memcpy(block, "second", 6);
  ASSERT_EQ(buffer->AddBlockAtTail(block, 6, 0, 1), S_OK);
  const SyncByteArray bytes = CInternetEngine::SyncBufferToByteArray(buffer.Get());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.View(), "first second");
  // The view is 12 bytes long and leaves out the zero stored behind it, at index 12.
  EXPECT_EQ(bytes.View().data()[12], '\0');
}

TEST(ClientBuffers, ARepliedBodyStopsAtTheLimitWithAClearReason) {
  BaseClient client;
  // The first piece brings the total to 70,000 and fits; the second would make it 140,000 and is
  // refused.
  client.m_nReplyLimit = 100'000;
  auto buffer = NewBuffer();
  uint64_t count = 0;
  const auto sink = client.InternetFileReadBuffer(buffer.Get(), count);
  const std::string piece(70'000, 'a');
  EXPECT_TRUE(sink(piece));
  EXPECT_EQ(count, 70'000u);
  int32_t blocks = 0;
  buffer->GetCount(&blocks);
  EXPECT_EQ(blocks, 2);  // pieces of 65,536 bytes at most
  EXPECT_FALSE(sink(piece));
  EXPECT_NE(client.GetLastErrorText().find("longer"), std::string::npos);
}

// A result without a row of its own must still give a code that can be reported: 9999 comes out as
// 12004.
TEST(TransportCodes, LibraryResultsMapToSystemInternetCodes) {
  // CURLE_OPERATION_TIMEDOUT, CURLE_ABORTED_BY_CALLBACK, CURLE_COULDNT_CONNECT,
  // CURLE_SEND_ERROR, CURLE_RECV_ERROR, CURLE_SEND_FAIL_REWIND, an unknown one.
  const std::pair<int, uint32_t> rows[] = {{28, 12002}, {42, 12017}, {7, 12029}, {55, 12030},
                                           {56, 12031}, {65, 12032}, {9999, 12004}};
  for (const auto& [curl, internet] : rows) EXPECT_EQ(InternetCodeOfCurlResult(curl), internet) << curl;
}

}  // namespace
}  // namespace qv
