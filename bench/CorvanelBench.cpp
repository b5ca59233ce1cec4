// The storage server's client carrying 2,000 files of exponentially
// distributed size (mean 100 kB, about 200 MB, from a fixed seed) up to the
// test server over TLS and down again, each way one whole pass, beside
// OpenSSH's "sftp -b" carrying the same files to a loopback sshd. The
// server's own processor time is counted beside, so that a slow pass can be
// placed on the client or on the server (a Python program of the tests).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/OpenSshSftp.h"
#include "net/corvanel/CorvanelFiles.h"
#include "net/corvanel/CorvanelSession.h"
#include "tests/support/CorvanelTestServer.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace {

constexpr int kStoredFiles = 2000;
constexpr double kMeanSize = 100 * 1024.0;
constexpr unsigned kSeed = 2000;

// The files are written when the set is constructed, and the fixed seed gives the same sizes and
// contents on each run. Sizes and bytes draw from one generator, so a change to how either is
// drawn shifts the files that follow.
struct DataSet {
  qv::test::ScratchFolder folder;
  std::vector<std::string> names;
  uint64_t bytes = 0;

  DataSet() {
    std::mt19937_64 random(kSeed);
    std::exponential_distribution<double> size(1.0 / kMeanSize);
    std::string content;
    for (int i = 0; i < kStoredFiles; ++i) {
      // The drawn size is cut to whole bytes, so a draw below 1 gives an empty file, which is
      // still written and counted among the 2,000.
      content.resize(static_cast<size_t>(size(random)));
      for (char& c : content) c = static_cast<char>(random());
      names.push_back("f" + std::to_string(i));
      qv::test::WriteFile(folder / names.back(), content);
      bytes += content.size();
    }
  }
};

// The test server over TLS with its certificate, and a client logged in.
struct Connection {
  qv::test::ScratchFolder certificates;
  std::unique_ptr<qv::test::CorvanelTestServer> server;
  qv::TcpStream socket;
  qv::CorvanelSessionPtr session;

  // Each step needs the one before: the certificate files must exist before the server reads them,
  // the server must run before its port is asked for, and the options must be set before the
  // address is resolved. The first failure returns false, and the caller then skips the benchmark.
  bool Open() {
    if (!qv::test::MakeCorvanelCertificate(certificates.Path(), "server", "IP:127.0.0.1"))
      return false;
    qv::test::CorvanelServerOptions options;
    options.tls = "greeting";
    options.certificate = certificates / "server.pem";
    options.key = certificates / "server-key.pem";
    options.user = "bench";
    options.password = "bench-password";
    options.record = false;
    server = std::make_unique<qv::test::CorvanelTestServer>(options);
    if (!server->Started()) return false;
    qv::CorvanelSession* made = nullptr;
    qv::CorvanelCreateSession(&made);
    session.reset(made);
    qv::CorvanelSetOptionString(made, "HostName", "127.0.0.1");
    qv::CorvanelSetOptionInt(made, "Port", static_cast<uint64_t>(server->Port()));
    qv::CorvanelSetOptionString(made, "SSL", "required");
    qv::CorvanelSetOptionString(made, "User", "bench");
    qv::CorvanelSetOptionString(made, "Password", "bench-password");
    const std::string caFile = certificates / "server.pem";
    qv::CorvanelSetOptionString(made, "CAFile", caFile.c_str());
    qv::CorvanelResolveRequest request;
    return qv::CorvanelResolveServer(made, &request) == qv::corvanel::kSuccess &&
           socket.Open() == 0 && socket.Connect(request.address, request.port) == 0 &&
           qv::CorvanelLogin(socket, made, nullptr) == qv::corvanel::kSuccess;
  }
};

// Built on the first call and then shared by both benchmarks in both directions, so writing the
// files falls before the timed loops.
const DataSet& Data() {
  static const DataSet data;
  return data;
}

void BM_CorvanelUpAndDown(benchmark::State& state) {
  const DataSet& data = Data();
  Connection connection;
  if (!connection.Open()) {
    state.SkipWithError("the test server did not start or the login failed");
    return;
  }
  qv::test::ScratchFolder down;
  // Argument 0 means up and 1 means down, here and in the sftp benchmark below.
  const bool upward = state.range(0) == 0;
  // Each run starts a server of its own, so a download first has to put the files there. This
  // happens outside the timed loop.
  if (!upward) {
    for (const std::string& name : data.names)
      if (qv::CorvanelPutFile(connection.session.get(), data.folder / name, "/" + name) !=
          qv::corvanel::kSuccess) {
        state.SkipWithError("an upload failed");
        return;
      }
  }
  // Read after the preparing uploads, so that the counter holds only the server's processor time
  // for the measured pass.
  const double cpuBefore = connection.server->CpuSeconds();
  for (auto _ : state) {
    for (const std::string& name : data.names) {
      const qv::CorvanelStatus status =
          upward ? qv::CorvanelPutFile(connection.session.get(), data.folder / name, "/" + name)
                 : qv::CorvanelGetFile(connection.session.get(), "/" + name, down / name);
      if (status != qv::corvanel::kSuccess) {
        state.SkipWithError("a transfer failed");
        return;
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(data.bytes) * state.iterations());
  state.counters["server_cpu_s"] = connection.server->CpuSeconds() - cpuBefore;
  state.SetLabel(upward ? "up" : "down");
}

// The data set served by sshd as "data"; every upload goes to "up".
struct SftpSide {
  qv::test::ScratchFolder served;
  qv::test::ScratchFolder down;
  // Declared last and so destroyed first: the server goes before the folder that it serves.
  std::unique_ptr<qv::bench::OpenSshSftp> sftp;

  explicit SftpSide(const DataSet& data) {
    // Without the recursive option only the files directly in the folder are copied, which is
    // enough because the data set has no subfolders.
    std::filesystem::copy(data.folder.Path(), served / "data");
    sftp = std::make_unique<qv::bench::OpenSshSftp>(served.Path());
  }
};

void BM_CorvanelOpenSshSftp(benchmark::State& state) {
  static const DataSet& data = Data();
  static const SftpSide side(data);
  if (!side.sftp->Server().Started()) {
    state.SkipWithError(side.sftp->Server().SkipReason().c_str());
    return;
  }
  if (!qv::test::HasProgram("sftp")) {
    state.SkipWithError("sftp (openssh-client) is not installed");
    return;
  }
  const bool upward = state.range(0) == 0;
  for (auto _ : state) {
    // Old copies are removed first, so that files of an earlier pass cannot satisfy the count
    // below. Only the time handed to SetIterationTime is reported, so the removal costs nothing in
    // the result.
    std::filesystem::remove_all(side.served / "up");
    std::filesystem::remove_all(side.down / "data");
    state.SetIterationTime(side.sftp->Run(
        upward ? "put -r \"" + data.folder.Path() + "\" up"
               : "get -r data \"" + side.down.Path() + "/data\""));
  }
  const std::string copied = upward ? side.served / "up" : side.down / "data";
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(copied))
    files += entry.is_regular_file() ? 1 : 0;
  if (files != static_cast<size_t>(kStoredFiles)) state.SkipWithError("sftp copied less than all files");
  state.SetBytesProcessed(static_cast<int64_t>(data.bytes) * state.iterations());
  state.SetLabel(upward ? "up" : "down");
}

// Wall time is used because much of the work happens in the server's process, which the client's
// own processor time would leave out.
BENCHMARK(BM_CorvanelUpAndDown)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_CorvanelOpenSshSftp)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime();

}  // namespace
