/*
 * Checks how a verdict is read from the HTML of an update reply, and how such a reply is fetched
 * over HTTP. ReadVersionVerdict() is tried on literal pages, while FetchVersionCheckReply() runs
 * against a loopback server whose body the test sets. The result keeps two questions apart:
 * whether the reply was fetched, and whether it held a verdict. The network tests are skipped if
 * no loopback server can listen.
 */
#include "ui/VersionVerdict.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "framework/core/Globals.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"

namespace qv {
namespace {

// The update service: it answers 200 with the body the test set last.
class VerdictUpdateService {
 public:
  // The lock is shared with the request handler, so a body is not replaced while it is being
  // copied into an answer.
  void SetBody(std::string body) {
    const std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }
  test::LoopbackHttpServer server{[this](const std::string&) {
    const std::lock_guard lock(mutex_);
    return test::LoopbackHttpServer::Answer{test::HttpAnswer(200, {}, body_)};
  }};

 private:
  std::mutex mutex_;
  std::string body_;
};

TEST(VersionVerdict, TheElementsTextIsTrimmedAtTheEndAndLowered) {
  // An empty verdict means the element is there without text; nullopt means there is no such
  // element. The cases also fix that leading blanks stay, that inner tags are dropped while their
  // text is joined, that the first matching element wins, and that the attribute value is compared
  // with its case.
  const struct {
    const char* html;
    std::optional<std::string> verdict;
  } cases[] = {
      {R"(<p id="version_check_result">init</p>)", "init"},
      {R"(<div name="version_check_result">UPDATE_RECOMMENDED  
	</div>)", "update_recommended"},
      {R"(<span id="version_check_result"> init</span>)", " init"},
      {R"(<p id="version_check_result">Er<b>ror</b></p>)", "error"},
      {R"(<p id="version_check_result"></p>)", ""},
      {R"(<p id="other">init</p><p id="version_check_result">error</p><p id="version_check_result">init</p>)",
       "error"},
      {R"(<p id="Version_Check_Result">init</p>)", std::nullopt},
      {R"(<p>no element</p>)", std::nullopt},
      {"", std::nullopt},
      {R"(<p id="version_check_result">error<script>x</p>)", "error"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.html);
    EXPECT_EQ(ReadVersionVerdict(entry.html), entry.verdict);
  }
}

TEST(VersionVerdict, TheServicesReplyIsFetchedAndRead) {
  VerdictUpdateService service;
  if (!service.server.Started()) GTEST_SKIP() << "no loopback server could listen";
  // Has to be set before the address is asked for, since GetUpdateCheckURL() builds on it. The
  // closing slash lets the script name follow directly.
  test::ScopedEnvironment update("QUELVAR_UPDATE_SITE", service.server.Address() + "/");
  const std::string address = CThreadGlobals::Instance().GetUpdateCheckURL(true);
  ASSERT_TRUE(address.starts_with(service.server.Address() + "/autoupdate.php")) << address;
  for (const std::string verdict : {"update_recommended", "error", "current"}) {
    SCOPED_TRACE(verdict);
    service.SetBody("<html><body><h1 id=\"version_check_result\">" + verdict + "</h1></body></html>");
    const VersionCheckReply reply = FetchVersionCheckReply(address);
    ASSERT_TRUE(reply.fetched) << reply.failure;
    EXPECT_EQ(reply.verdict, verdict);
  }
  // A page without the element still counts as fetched; only the verdict is missing.
  service.SetBody("<html><body>nothing to say</body></html>");
  const VersionCheckReply silent = FetchVersionCheckReply(address);
  EXPECT_TRUE(silent.fetched);
  EXPECT_EQ(silent.verdict, std::nullopt);
}

TEST(VersionVerdict, AnOversizeOrFailedReplyIsNoVerdict) {
  VerdictUpdateService service;
  if (!service.server.Started()) GTEST_SKIP() << "no loopback server could listen";
  // The verdict stands at the very front and the padding alone is 1,048,577 blanks, one more than
  // 1 MiB. A reader that merely cut the reply short would still find "error", so the whole reply
  // has to be refused.
  service.SetBody("<p id=\"version_check_result\">error</p>" + std::string((1 << 20) + 1, ' '));
  const VersionCheckReply oversize =
      FetchVersionCheckReply(service.server.Address() + "/autoupdate.php");
  EXPECT_FALSE(oversize.fetched);
  EXPECT_NE(oversize.failure.find("larger"), std::string::npos) << oversize.failure;

  // This server is given only a status, 500, so the failure comes from the HTTP status and not
  // from the size.
  test::LoopbackHttpServer failing(500);
  if (!failing.Started()) GTEST_SKIP() << "no loopback server could listen";
  const VersionCheckReply failed = FetchVersionCheckReply(failing.Address() + "/autoupdate.php");
  EXPECT_FALSE(failed.fetched);
  EXPECT_FALSE(failed.verdict);
}

}  // namespace
}  // namespace qv
