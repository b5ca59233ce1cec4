// The FTP client against a scripted server that misbehaves: a rename
// refused because the target exists, a dropped control connection, a
// download cut short, a refused listing, names no folder could hold (warned
// of once), a listing line past its limit and a download that stalls.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "net/ftp/FtpEngine.h"
#include "platform/TransferCancel.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TraceTestSupport.h"

namespace qv {
namespace {

using test::ReadFile;
using test::ScratchFolder;
using test::ScriptedFtpServer;
using test::WriteFile;

class FtpScripted : public ::testing::Test {
 protected:
  bool Serve(const std::string& behaviour) {
    m_pServer = std::make_unique<ScriptedFtpServer>(m_Served.Path(), behaviour);
    if (!m_pServer->Started()) return false;
    m_Client.SetServer("127.0.0.1", m_pServer->Port(), ScriptedFtpServer::kUser,
                       ScriptedFtpServer::kPassword);
    std::string server;
    EXPECT_TRUE(m_Client.Start(server)) << m_Client.GetLastErrorText();
    return true;
  }

  std::set<std::string> List(const std::string& folder) {
    std::set<std::string> names;
    FindData found;
    std::unique_ptr<InternetListing> listing;
    EXPECT_EQ(m_Client.FindFirst(folder, found, listing), S_OK) << m_Client.GetLastErrorText();
    for (HRESULT next = S_OK; listing && next == S_OK; next = m_Client.FindNext(*listing, found))
      names.insert(found.cFileName);
    return names;
  }

  ScratchFolder m_Served;
  ScratchFolder m_Local;
  std::unique_ptr<ScriptedFtpServer> m_pServer;
  CFtpEngine m_Client;
};

// The most memory the process has held so far.
long PeakMemoryKiB() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

#define QV_SERVE(behaviour) \
  if (!Serve(behaviour)) GTEST_SKIP() << m_pServer->SkipReason()

TEST_F(FtpScripted, ARenameRefusedBecauseTheTargetExistsReplacesIt) {
  WriteFile(m_Served / "new", "new one");
  WriteFile(m_Served / "old", "old");
  QV_SERVE("exists");
  EXPECT_TRUE(m_Client.MoveFile("/new", "/old")) << m_Client.GetLastErrorText();
  EXPECT_EQ(ReadFile(m_Served / "old"), "new one");
  EXPECT_FALSE(std::filesystem::exists(m_Served / "new"));
}

TEST_F(FtpScripted, ADroppedConnectionFailsThatCallAndTheNextOneReconnects) {
  WriteFile(m_Served / "a", "abc");
  QV_SERVE("drop");
  FindData found;
  EXPECT_FALSE(m_Client.GetFileCharacteristicsByPath("/a", found));
  EXPECT_FALSE(m_Client.IsNotFoundFailure());
  EXPECT_TRUE(m_Client.GetFileCharacteristicsByPath("/a", found)) << m_Client.GetLastErrorText();
  EXPECT_EQ(found.nFileSizeLow, 3u);
}

TEST_F(FtpScripted, ADownloadCutShortFails) {
  WriteFile(m_Served / "a", std::string(1000, 'x'));
  QV_SERVE("short");
  EXPECT_FALSE(m_Client.GetFile("/a", m_Local / "a", nullptr, nullptr));
  EXPECT_NE(m_Client.GetLastErrorText().find("500"), std::string::npos)
      << m_Client.GetLastErrorText();
}

TEST_F(FtpScripted, ARefusedListingIsAFailureNotAnEmptyFolder) {
  std::filesystem::create_directories(m_Served / "sub");
  QV_SERVE("nolist");
  FindData found;
  std::unique_ptr<InternetListing> listing;
  EXPECT_EQ(m_Client.FindFirst("/sub", found, listing), E_FAIL);
  EXPECT_EQ(m_Client.GetLastErrorText(), "550 Listing refused.");
}

TEST_F(FtpScripted, NamesNoFolderCouldHoldAreLeftOut) {
  QV_SERVE("hostile");
  // A control character is no reason: a local folder can hold it.
  EXPECT_EQ(List("/"), (std::set<std::string>{"ctl\x01x", "good"}));
}

// A line longer than a listing line may be fails the listing as it comes,
// not once it is all held, and the next call goes on.
TEST_F(FtpScripted, AListingLineOverItsLimitFailsTheListingBeforeItIsRead) {
  QV_SERVE("longline");
  const long before = PeakMemoryKiB();
  FindData found;
  std::unique_ptr<InternetListing> listing;
  EXPECT_EQ(m_Client.FindFirst("/", found, listing), E_FAIL);
  const std::string error = m_Client.GetLastErrorText();
  EXPECT_NE(error.find("a line of the listing is longer than 16384 bytes"), std::string::npos)
      << error.substr(0, 200);
  EXPECT_LT(error.size(), 200u);
  EXPECT_LT(PeakMemoryKiB() - before, 32 * 1024);
  EXPECT_TRUE(m_Client.CreateDir("/after")) << m_Client.GetLastErrorText();
}

// A name no folder could hold is left out with one warning, however often
// its folder is listed to look items up, and the warning shows it shortened.
TEST_F(FtpScripted, ANameLeftOutIsWarnedOfOnceAndShortened) {
  test::ScratchFolder logs;
  test::ScopedTraceMessages trace;
  const std::string folder = logs.Path();
  trace->SetLogFilePath(&folder);
  trace->m_nFileSizeLimit = 1 << 20;
  QV_SERVE("hostile");
  EXPECT_EQ(List("/"), (std::set<std::string>{"ctl\x01x", "good"}));
  for (int lookUp = 0; lookUp < 3; ++lookUp) {
    FindData found;
    EXPECT_TRUE(m_Client.GetFileCharacteristicsByPath("/good", found))
        << m_Client.GetLastErrorText();
  }
  const std::string log = ReadFile(trace->LogFilePath());
  const std::string shown = std::string(80, 'n') + "\xE2\x80\xA6 (300 bytes)";
  const size_t first = log.find(shown);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(shown, first + 1), std::string::npos) << log;
  EXPECT_EQ(log.find(std::string(81, 'n')), std::string::npos) << log;
}

TEST_F(FtpScripted, AStalledDownloadEndsAtTheIdleLimitOrAtAStop) {
  WriteFile(m_Served / "a", "abc");
  const test::ScopedEnvironment idle("QUELVAR_HTTP_IDLE_SECONDS", "2");
  QV_SERVE("stall");
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_Client.GetFile("/a", m_Local / "a", nullptr, nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

  std::atomic<int> stop{0};
  const ScopedTransferCancel cancel(&stop);
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = 1;
  });
  started = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_Client.GetFile("/a", m_Local / "a", nullptr, nullptr));
  const auto took = std::chrono::steady_clock::now() - started;
  stopper.join();
  EXPECT_LT(took, std::chrono::milliseconds(1300));
}

}  // namespace
}  // namespace qv
