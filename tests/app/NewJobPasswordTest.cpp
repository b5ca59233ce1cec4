// quelvar_new_job with a server folder whose text names a login without its
// password: the password comes from standard input, never from the command
// line, and the job made so logs in with it (vsftpd on loopback).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "InstanceTestSupport.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/VsftpdServer.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

constexpr char kFtpJob[] = "Ftp";

TEST(NewJobPassword, AServerFolderWithALoginAndNoPasswordTakesItFromStandardInput) {
  ScratchInstanceHome home;
  home.Set("DISPLAY", std::nullopt);
  home.Set("WAYLAND_DISPLAY", std::nullopt);
  const std::string local = home / "local";
  const std::string served = home / "served";
  fs::create_directories(local);
  fs::create_directories(served + "/sync");
  const VsftpdServer ftp(served, VsftpdServer::Options{});
  if (!ftp.Started()) GTEST_SKIP() << ftp.SkipReason();
  WriteFile(local + "/hello.txt", "hello");
  const std::string address = std::string("ftp://") + VsftpdServer::kUser +
                              "@127.0.0.1:" + std::to_string(ftp.Port()) + "/sync";
  std::string output;
  ASSERT_EQ(RunProgramWithInput({QUELVAR_NEW_JOB, "--log-to-file", kFtpJob, local, address},
                                std::string(VsftpdServer::kPassword) + "\n", output),
            0)
      << output;
  const std::string profile =
      ReadFile(home.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml");
  EXPECT_EQ(profile.find(VsftpdServer::kPassword), std::string::npos) << "kept in clear";
  ASSERT_EQ(RunJob(kFtpJob, output), 0) << output;
  EXPECT_EQ(ReadFile(served + "/sync/hello.txt"), "hello");
}

}  // namespace
