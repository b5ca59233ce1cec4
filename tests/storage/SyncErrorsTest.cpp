/*
 * Follows a storage error from its report to the task that shows it. A report publishes error info
 * for the calling thread and returns a result code; the tests take that info and read its label,
 * system code and key. The last test has a task body take it instead and checks the message built
 * from the description or the localised text. Error info can be taken once, so each check has to
 * take it before the next report replaces it.
 */
#include <gtest/gtest.h>

#include "framework/threads/ThreadTask.h"
#include "storage/StorageResults.h"
#include "tests/support/AccessDenied.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/StorageTestSupport.h"

namespace qv {
namespace {

// Takes the thread's error info, so a second call without a new report finds nothing. The result
// is also null when the info is a plain one without the sync interface.
ComPtr<ISyncErrorInfo> TakeSyncErrorInfo() {
  return QueryAs<ISyncErrorInfo>(test::TakeErrorInfo());
}

// The label starts as a text that no report uses, so an empty result shows that GetLabel really
// wrote it.
Bstr LabelOf(const ComPtr<ISyncErrorInfo>& info) {
  Bstr label = "unread";
  EXPECT_EQ(info->GetLabel(&label), S_OK);
  return label;
}

using test::kAccessDenied;

// The system code sits in the low bits: code 5 gives 0x8804A005 as an error. The status has the
// same value without the top bit, 0x0804A005, and so counts as success.
TEST(SyncErrors, SystemErrorsAndStatusesCarryTheCodeInTheirValue) {
  const CID key("msg_access_denied");
  const HRESULT error = ReportSyncSystemError(5, "denied", "fs::readitem::CreateFile", key);
  EXPECT_EQ(static_cast<uint32_t>(error), 0x8804A005u);
  EXPECT_TRUE(Failed(error));
  ComPtr<ISyncErrorInfo> info = TakeSyncErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetHResult(), error);
  EXPECT_EQ(LabelOf(info), Bstr("fs::readitem::CreateFile"));
  int32_t code = 0;
  CID readKey;
  info->GetSystemCode(&code);
  info->GetSystemKey(&readKey);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(readKey, key);
  EXPECT_EQ(info->HasNoSystemCode(), 0);

  const HRESULT status = ReportSyncSystemStatus(5, "noted", key);
  EXPECT_EQ(static_cast<uint32_t>(status), 0x0804A005u);
  EXPECT_TRUE(Succeeded(status));
  EXPECT_TRUE(IsStatusWithErrorInfo(status));
  info = TakeSyncErrorInfo();
  ASSERT_TRUE(info);
  // A status is reported without a label, so it reads back as empty.
  EXPECT_EQ(LabelOf(info), Bstr());

  EXPECT_TRUE(IsStatusWithErrorInfo(kSyncTokensRefreshed));
  EXPECT_FALSE(IsStatusWithErrorInfo(S_FALSE));
  // A success value with another facility does not count, although its low bits hold the same code
  // 5.
  EXPECT_FALSE(IsStatusWithErrorInfo(0x00070005));
  EXPECT_FALSE(IsStatusWithErrorInfo(kSyncAuthenticationFailed));  // an error, not a status
}

TEST(SyncErrors, APlainReportHasNoSystemCodeAndANullLabelStaysNull) {
  EXPECT_EQ(ReportSyncError(kAccessDenied, "the server said no", nullptr), kAccessDenied);
  // Kept as the plain interface because the description and the GUID are read from it, while the
  // label comes from the queried one.
  const ComPtr<IErrorInfo> plain = test::TakeErrorInfo();
  const auto info = QueryAs<ISyncErrorInfo>(plain);
  ASSERT_TRUE(info);
  EXPECT_EQ(LabelOf(info), Bstr());
  EXPECT_EQ(info->HasNoSystemCode(), 1);
  EXPECT_EQ(test::DescriptionOf(plain), "the server said no");
  InterfaceId guid{};
  plain->GetGUID(&guid);
  EXPECT_EQ(guid, IID_ISyncPhysicalSystem);
  EXPECT_EQ(test::TakeErrorInfo(), nullptr);  // taken

  // Here the label is the format: 0x1F printed with %x gives "1f".
  EXPECT_EQ(ReportSyncErrorFormat(E_FAIL, nullptr, "nfs::unavailable_device:%x", 0x1F), E_FAIL);
  EXPECT_EQ(LabelOf(TakeSyncErrorInfo()), Bstr("nfs::unavailable_device:1f"));

  // The next report replaces the thread's error info.
  ReportSyncError(E_FAIL, "first", "a");
  ReportSyncError(E_FAIL, "second", "b");
  EXPECT_EQ(test::PublishedDescription(), "second");
}

TEST(SyncErrors, GeneralErrorsArePlainErrorInfo) {
  // The macro puts the line of its use into the description, so this line must stay directly above
  // the call.
  const int line = __LINE__ + 1;
  EXPECT_EQ(QV_STORAGE_GENERAL_ERROR("CSomething::Operation"), E_FAIL);
  const ComPtr<IErrorInfo> info = test::TakeErrorInfo();
  EXPECT_FALSE(QueryAs<ISyncErrorInfo>(info));
  EXPECT_EQ(test::DescriptionOf(info),
            "General Error: 20-0-3:CSomething::Operation:" + std::to_string(line));
}

// The language file of these tests: a plain text and one with a parameter.
class LocalisedTexts {
 public:
  // The language file is written before the localisation master is made, so that the master can
  // find the texts.
  LocalisedTexts() {
    m_Folder.AddLanguageFile(
        "en.xlf",
        test::XliffDocument(
            "en", "en",
            R"(<trans-unit id="msg_access_denied"><source>Access denied</source></trans-unit>)"
            R"(<trans-unit id="msg_no_space"><source>No space on <x id="1"/></source></trans-unit>)"
            R"(<trans-unit id="msg_left_out"><source>Left out:<x id="1"/></source></trans-unit>)"));
    m_pGlobal = std::make_unique<test::ScopedGlobalLocMaster>(test::NewLocMaster());
  }

 private:
  // Declared before the master and therefore destroyed after it, so the folder outlasts the object
  // that uses its file.
  test::ScratchApplicationFolder m_Folder;
  std::unique_ptr<test::ScopedGlobalLocMaster> m_pGlobal;
};

// Never run here: the test calls SetFailure and SetResult on it directly, on its own thread.
class CPlainBody : public CBackgroundTask {
 public:
  void Run() override {}
};

TEST(SyncErrors, ATaskReadsTheLabelAndTheTextTheErrorInfoNames) {
  LocalisedTexts texts;
  const CID denied("msg_access_denied"), noSpace("msg_no_space"), untranslated("msg_untranslated");
  const CID headed("msg_left_out");
  // Each report runs inside the loop, just before the result is set. In the expected messages a
  // line end inside a description or parameter becomes the four characters \x0A. Only code -3
  // keeps the line ends between its lines, and there the escape character still becomes \x1B.
  struct Case {
    const char* what;
    std::function<void()> report;
    std::string message, label;
  } const cases[] = {
      {"nothing published", [] {}, "", ""},
      {"no system code: the description",
       [] { ReportSyncError(E_FAIL, "described", "s3::putitem"); }, "described", "s3::putitem"},
      {"a Win32 code: the key's text",
       [&] { ReportSyncSystemError(5, "described", nullptr, denied); }, "Access denied", ""},
      {"code -2: the description as parameter",
       [&] {
         // The description fills the placeholder of the key's text: "/media/usb" gives "No space
         // on /media/usb".
         ReportSyncSystemError(kDescriptionAsParameter, "/media/usb", "fs::writeitem", noSpace);
       },
       "No space on /media/usb", "fs::writeitem"},
      {"a key without text: the key",
       [&] { ReportSyncSystemError(5, "described", nullptr, untranslated); }, "msg_untranslated",
       ""},
      {"no key", [] { ReportSyncSystemError(5, "described", nullptr, CID()); }, "", ""},
      {"plain error info: its description", [] { ReportGeneralError("General Error: x"); },
       "General Error: x", ""},
      // A name or a server's words never split the message's line.
      {"a description with a line end",
       [] { ReportSyncError(E_FAIL, "/dav/evil\n[12/28/26 08:30] Forged", "dav::get"); },
       "/dav/evil\\x0A[12/28/26 08:30] Forged", "dav::get"},
      {"a parameter with a line end",
       [&] { ReportSyncSystemError(kDescriptionAsParameter, "/usb\nForged", nullptr, noSpace); },
       "No space on /usb\\x0AForged", ""},
      {"code -3: the key's text, then each line of the description",
       [&] { ReportSyncSystemStatus(kDescriptionAsLines, "/a/one\n/a/two\x1b", headed); },
       "Left out:\n/a/one\n/a/two\\x1B", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPlainBody body;
    // Leaves an old message behind, so the cases that expect an empty text prove that SetResult
    // replaces it.
    body.SetFailure(E_FAIL, "earlier");
    c.report();
    // Reads the error info of the current thread, so it must follow the report on the same thread.
    body.SetResult(E_FAIL);
    EXPECT_EQ(body.Result(), E_FAIL);
    EXPECT_EQ(body.Message(), c.message);
    EXPECT_EQ(body.Label(), c.label);
    EXPECT_EQ(test::TakeErrorInfo(), nullptr);  // taken by the result
  }
}

}  // namespace
}  // namespace qv
