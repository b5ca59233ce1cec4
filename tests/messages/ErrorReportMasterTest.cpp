// Errors shown to the user: the box by severity, the report offer and what
// the clipboard holds, the quit of fatal errors, the report's post to the
// maker's site (answered, refused, or an https site that cannot be trusted),
// and what is shown when showing fails.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/core/Globals.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdCtx.h"
#include "framework/errors/StdError.h"
#include "framework/threads/MessageLoop.h"
#include "messages/ErrorReportMaster.h"
#include "platform/Clipboard.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace {

using qv::BoxAnswer;
using qv::BoxButtons;
using qv::test::LoopbackHttpServer;
using qv::test::MakeError;
using qv::test::ScopedEnvironment;

DaValue String(const char* text) { return qv::test::StringValue(text); }

constexpr char kBoxQuestion[] =
    "The error report above has been copied to the clipboard.\r\n"
    "Do you want to send it to the developers? It may name files and folders of yours.";

// The product site is the test's server, reached without a proxy.
class SiteOf {
 public:
  explicit SiteOf(const LoopbackHttpServer& server)
      : m_Site("QUELVAR_SITE", server.Address()),
        m_NoProxy("no_proxy", "*"),
        m_Proxy("https_proxy", std::nullopt) {}

 private:
  ScopedEnvironment m_Site, m_NoProxy, m_Proxy;
};

CErrorReportMaster* NewReportMaster(CSPtr& holder) {
  holder = CreateObjectByClassKey(CErrorReportMaster::ClassKey());
  return static_cast<CErrorReportMaster*>(holder.Get());
}

void ShowBox(const CSPtr& error) {
  CSPtr master;
  CErrorReportMaster::ShowErrorBox3(NewReportMaster(master), error.Get(), 0);
}

// Takes the quit message out of the queue; its exit code, or none.
std::optional<int64_t> TakeQuit() {
  std::optional<int64_t> code;
  qv::MessageQueue& queue = CMessageLoop::Instance().Queue();
  while (std::optional<qv::Message> message = queue.TryGet())
    if (message->id == qv::kQuitMessage) code = static_cast<int64_t>(message->wParam);
  return code;
}

TEST(ErrorBoxes, TheSeverityChoosesTheBox) {
  const qv::test::EnglishTexts texts;
  const struct {
    int64_t severity;
    size_t boxes;
    BoxButtons buttons;
  } cases[] = {{6999, 0, BoxButtons::Ok},
               {7000, 1, BoxButtons::Ok},
               {7500, 1, BoxButtons::Ok},
               {8000, 1, BoxButtons::YesNo},
               {9999, 1, BoxButtons::YesNo}};
  for (const auto& c : cases) {
    RecordingErrorBox box;
    ScopedErrorContext context;
    qv::WriteClipboardText("before");
    const CSPtr error = MakeError(
        {EATTR_SEVERITY, c.severity, EATTR_PLACE_CTX_STR, String("General Error: boxed")});
    CSPtr master;
    CErrorReportMaster::ShowErrorBox3(NewReportMaster(master), error.Get(), 7);
    ASSERT_EQ(box.shown.size(), c.boxes) << c.severity;
    EXPECT_FALSE(TakeQuit()) << c.severity;
    if (c.boxes == 0) {
      EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"Error severity is invalid"});
      continue;
    }
    EXPECT_FALSE(context.HasError());
    const qv::ErrorBoxRequest& shown = box.shown[0];
    EXPECT_EQ(shown.owner, 7);
    EXPECT_EQ(shown.buttons, c.buttons);
    EXPECT_EQ(shown.caption, CThreadGlobals::Instance().ApplicationName());
    const std::string brief = ErrorToText(error.Get(), 3000);
    if (c.buttons == BoxButtons::Ok) {
      EXPECT_EQ(shown.text, brief);
      EXPECT_TRUE(shown.systemModal);
      EXPECT_EQ(qv::ReadClipboardText(), "before");
    } else {
      EXPECT_EQ(shown.text, brief + "\r\n\r\n" + kBoxQuestion);
      EXPECT_EQ(qv::ReadClipboardText(),
                ErrorToText(error.Get(), 7000) + "\r\nOS:unspec, IE:0.0.0");
    }
  }
}

TEST(ErrorBoxes, AnErrorWithoutSeverityIsNoBox) {
  RecordingErrorBox box;
  ScopedErrorContext context;
  const CSPtr error = CreateObjectByClassKey(CStdError::ClassKey());
  ShowBox(error);
  EXPECT_TRUE(box.shown.empty());
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"Error severity is invalid"});
}

TEST(ErrorBoxes, OneMasterOffersAReportAtMostFiveTimes) {
  RecordingErrorBox box;
  ScopedErrorContext context;
  const CSPtr error = MakeError({EATTR_SEVERITY, 9000});
  const CSPtr plain = MakeError({EATTR_SEVERITY, 7000});
  CSPtr holder;
  CErrorReportMaster* master = NewReportMaster(holder);
  for (int i = 0; i < 6; ++i) CErrorReportMaster::ShowErrorBox3(master, error.Get(), 0);
  EXPECT_EQ(box.shown.size(), 5u);
  CErrorReportMaster::ShowErrorBox3(master, plain.Get(), 0);  // plain boxes are not counted
  EXPECT_EQ(box.shown.size(), 6u);
}

TEST(ErrorBoxes, AFatalErrorEndsTheApplicationWhateverTheAnswer) {
  LoopbackHttpServer server(200);
  if (!server.Started()) GTEST_SKIP() << "no loopback socket";
  const SiteOf site(server);
  for (const BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
    RecordingErrorBox box;
    box.answers = {answer};
    ScopedErrorContext context;
    ShowBox(MakeError({EATTR_SEVERITY, 10000}));
    EXPECT_EQ(TakeQuit(), std::optional<int64_t>(-1));
    EXPECT_EQ(box.shown.size(), 1u);
    EXPECT_FALSE(context.HasError());
  }
  // Only the Yes sent the report.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(ErrorBoxes, AFailureToShowAnErrorIsShownInsteadAndTheCallerStaysClean) {
  RecordingErrorBox box;
  ScopedErrorContext context;
  const CSPtr error = MakeError({EATTR_SEVERITY, 5000});
  InvokeGet(error.Get(), M_ShowErrorBoxForThisError);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_NE(box.shown[0].text.find("Error severity is invalid"), std::string::npos);
  EXPECT_FALSE(context.HasError());
}

TEST(ErrorReports, TheReportIsPostedToTheSitesReportPageAsAFormInWindows1252) {
  LoopbackHttpServer server(200);
  if (!server.Started()) GTEST_SKIP() << "no loopback socket";
  const SiteOf site(server);
  ScopedErrorContext context;
  CErrorReportMaster::SendMessageBufferToDevelopers("a b/\xC3\xA4\r\n\xE4\xB8\xAD.");
  EXPECT_FALSE(context.HasError());
  const std::string name = CThreadGlobals::Instance().GetSiteName();
  const std::string expected =
      "POST /bugreport.php?app=" + name +
      "&platform=amd64&edition=PC&v=20-0-3 HTTP/1.1\r\n"
      "Host: 127.0.0.1:" +
      std::to_string(server.Port()) +
      "\r\n"
      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
      "Accept-Language: en-us\r\n"
      "Accept-Encoding: gzip, deflate\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "User-Agent: Quelvar\r\n"
      "Content-Length: 27\r\n"
      "\r\n"
      "buf=a%20b%2F%E4%0D%0A%3F%2E";
  EXPECT_EQ(server.Requests(), std::vector<std::string>{expected});
}

TEST(ErrorReports, ARefusedReportIsOfferedAgainUntilTheUserCancels) {
  LoopbackHttpServer server(404);
  if (!server.Started()) GTEST_SKIP() << "no loopback socket";
  const SiteOf site(server);
  {
    ScopedErrorContext context;
    CErrorReportMaster::SendMessageBufferToDevelopers("report");
    const std::vector<DaValueList> items = context.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].LookupByKey(EATTR_CODE), DaValue(E_HTTP));
    EXPECT_EQ(items[0].LookupByKey(EATTR_HTTP_CODE), DaValue(404));
    EXPECT_EQ(items[0].LookupByKey(EATTR_SEVERITY), DaValue(7000));
  }
  RecordingErrorBox box;
  box.answers = {BoxAnswer::Yes, BoxAnswer::Retry, BoxAnswer::Cancel};
  ScopedErrorContext context;
  ShowBox(MakeError({EATTR_SEVERITY, 9000}));
  ASSERT_EQ(box.shown.size(), 3u);
  EXPECT_EQ(box.shown[1].buttons, BoxButtons::RetryCancel);
  EXPECT_TRUE(box.shown[1].systemModal);
  EXPECT_NE(box.shown[1].text.find("404"), std::string::npos) << box.shown[1].text;
  EXPECT_EQ(box.shown[2].buttons, BoxButtons::RetryCancel);
  EXPECT_EQ(server.Requests().size(), 3u);  // the first post and the one retry
  EXPECT_FALSE(context.HasError());
  EXPECT_FALSE(TakeQuit());
}

TEST(ErrorReports, AnUntrustedHttpsSiteGetsNothingAndNothingGoesInTheClear) {
  qv::test::ScratchFolder scratch;
  LoopbackHttpServer::Certificate certificate;
  if (!qv::test::MakeSelfSignedCertificate(scratch.Path(), certificate))
    GTEST_SKIP() << "no openssl program to make a certificate";
  LoopbackHttpServer server(200, &certificate);
  if (!server.Started()) GTEST_SKIP() << "no loopback TLS server";
  const SiteOf site(server);
  ScopedErrorContext context;
  CErrorReportMaster::SendMessageBufferToDevelopers("secret paths");
  ASSERT_TRUE(context.HasError());
  EXPECT_EQ(GetErrorSeverity(context.Context()->Error()), 9000);
  EXPECT_TRUE(server.Requests().empty());
  // The one connection opened with a TLS handshake, not with a plain request.
  EXPECT_EQ(server.FirstBytes(), std::vector<char>{'\x16'});
}

TEST(ErrorReports, ASiteThatDoesNotAnswerIsAnErrorMessage) {
  int port = 0;
  {
    LoopbackHttpServer gone(200);
    if (!gone.Started()) GTEST_SKIP() << "no loopback socket";
    port = gone.Port();
  }
  const ScopedEnvironment site("QUELVAR_SITE", "http://127.0.0.1:" + std::to_string(port));
  const ScopedEnvironment noProxy("no_proxy", "*");
  ScopedErrorContext context;
  CErrorReportMaster::SendMessageBufferToDevelopers("report");
  const std::vector<DaValueList> items = context.Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].LookupByKey(EATTR_SEVERITY), DaValue(9000));
  EXPECT_FALSE(TextOf(items[0].LookupByKey(EATTR_MSG_TXT)).empty());
}

}  // namespace
