// The FTP backend against vsftpd and the SFTP backend against sshd, both on
// loopback: 2,000 files of 100,000 bytes in 20 folders (200 MB) put through
// CopyItem from a local drive and fetched back through GetItem, and a folder
// of 10,000 entries listed; each beside "rclone copy --transfers 1" or
// "rclone lsf" on the same server, and beside "lftp mirror" (FTP) or
// OpenSSH's "sftp -b" (SFTP) where installed. Each runs three times and the
// median counts; the peak memory of the process is a counter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BackendBench.h"
#include "bench/OpenSshSftp.h"
#include "bench/RunTool.h"
#include "tests/remote/FtpTestSupport.h"
#include "tests/remote/SftpTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SshdServer.h"
#include "tests/support/VsftpdServer.h"

namespace {

namespace fs = std::filesystem;
using qv::ComPtr;
using qv::bench::ChildPath;
using qv::bench::CountPeakMemory;
using qv::bench::DownloadTree;
using qv::bench::ListFolder;
using qv::bench::OpenDrive;
using qv::bench::OpenSshSftp;
using qv::bench::RunTool;
using qv::bench::UploadTree;
using qv::test::SshdServer;
using qv::test::VsftpdServer;

constexpr int kServedFolders = 20;
constexpr int kServedFilesPerFolder = 100;
constexpr size_t kServedFileSize = 100'000;
constexpr int kServedListed = 10'000;
constexpr int kServedFiles = kServedFolders * kServedFilesPerFolder;

// Each server's folder "bench" holds the tree as "data" and the 10,000
// entries as "many"; every upload goes to a new folder beside them.
void FillServed(const std::string& bench, const std::string& source) {
  // This also creates "bench" itself, which the copy on the next line needs as the parent of
  // "data".
  fs::create_directories(bench + "/many");
  fs::copy(source, bench + "/data", fs::copy_options::recursive);
  for (int i = 0; i < kServedListed; ++i)
    qv::test::WriteFile(bench + "/many/entry " + std::to_string(i), "");
}

// A folder that is missing or cannot be opened counts as 0 files: the error code keeps the
// iterator from throwing and leaves it at the end. ExpectWholeTree then reports it like any other
// incomplete copy.
size_t CountFiles(const std::string& folder) {
  size_t files = 0;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    files += entry.is_regular_file() ? 1 : 0;
  return files;
}

// What a tool printed, its last line ending dropped.
std::string OutputOf(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) std::abort();
  // A line longer than the buffer arrives in several pieces, which are simply joined again.
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The local tree and the two servers with their folders, the SFTP server's
// host key trusted by every client, made once per run.
class FileServers {
 public:
  // Nothing is written or started until the first call. Benchmarks make that call through Ready,
  // before their loops, so the setup is not timed.
  static FileServers& Instance() {
    static FileServers servers;
    return servers;
  }
  const VsftpdServer& Ftp() const { return *m_pFtp; }
  const SshdServer& Sftp() const { return m_pSftp->Server(); }
  const OpenSshSftp& SftpBatch() const { return *m_pSftp; }
  const std::string& Source() const { return m_StrSource; }
  std::string Local(const char* name) const { return m_Scratch / name; }
  std::string FtpServed(const char* name) const { return m_StrFtpServed + "/bench/" + name; }
  std::string SftpServed(const char* name) const { return m_StrSftpServed + "/bench/" + name; }
  const std::string& Key() const { return m_pSftp->Key(); }
  const std::string& KnownHosts() const { return m_pSftp->KnownHosts(); }
  // Empty when rclone is not installed. Only the rclone benchmarks use it, and they pass Ready's
  // check for the program first.
  const std::string& ObscuredFtpPassword() const { return m_StrFtpObscured; }

 private:
  // The trees are written before the servers that serve them are started. Both servers get equal
  // folders, so that the figures for FTP and SFTP rest on the same files.
  FileServers() {
    const std::string bytes(kServedFileSize, 'f');
    for (int d = 0; d < kServedFolders; ++d) {
      const std::string folder = m_StrSource + "/folder " + std::to_string(d);
      fs::create_directories(folder);
      for (int f = 0; f < kServedFilesPerFolder; ++f)
        qv::test::WriteFile(folder + "/file " + std::to_string(f) + ".dat", bytes);
    }
    FillServed(m_StrFtpServed + "/bench", m_StrSource);
    FillServed(m_StrSftpServed + "/bench", m_StrSource);
    m_pFtp = std::make_unique<VsftpdServer>(m_StrFtpServed, VsftpdServer::Options{});
    m_pSftp = std::make_unique<OpenSshSftp>(m_StrSftpServed);
    // Set only now because the file's path comes from the SFTP server object made on the line
    // before. It has to be in place before OpenServer opens the first SFTP session.
    m_KnownHostsVariable.emplace("QUELVAR_KNOWN_HOSTS", m_pSftp->KnownHosts());
    // rclone expects passwords on its command line in its own obscured form, so the plain one is
    // converted once here.
    if (qv::test::HasProgram("rclone"))
      m_StrFtpObscured = OutputOf(std::string("rclone obscure '") + VsftpdServer::kPassword + "'");
  }

  // The order of the members matters. The paths below are built from this folder, so it must be
  // constructed first; being destroyed last, it also outlives the servers that work inside it.
  qv::test::ScratchFolder m_Scratch;
  std::string m_StrSource = m_Scratch / "tree";
  std::string m_StrFtpServed = m_Scratch / "ftp";
  std::string m_StrSftpServed = m_Scratch / "sftp";
  std::string m_StrFtpObscured;
  // Tools that go by HOME find the scratch folder there instead of the user's own settings. As a
  // member it is set before the constructor's body runs, so it already holds for the servers and
  // for "rclone obscure".
  qv::test::ScopedEnvironment m_Home{"HOME", m_Scratch.Path()};
  std::unique_ptr<VsftpdServer> m_pFtp;
  std::unique_ptr<OpenSshSftp> m_pSftp;
  std::optional<qv::test::ScopedEnvironment> m_KnownHostsVariable;
};

enum class Protocol { Ftp, Sftp };

// Returns a new backend with its session already open, or aborts. The caller has to end the
// session with CloseSession, as each benchmark below does. Paths in the session start at the
// server's folder "bench".
ComPtr<qv::ISyncPhysicalSystem> OpenServer(Protocol protocol) {
  const FileServers& servers = FileServers::Instance();
  ComPtr<qv::ISyncPhysicalSystem> system;
  if (protocol == Protocol::Ftp) {
    qv::test::FtpLocation location;
    location.port = servers.Ftp().Port();
    location.login = VsftpdServer::kUser;
    location.password = VsftpdServer::kPassword;
    system = qv::test::NewFtpBackend(location, {"bench"});
  } else {
    qv::test::SftpLocation location;
    location.port = servers.Sftp().Port();
    location.login = SshdServer::kUser;
    location.password = SshdServer::kPassword;
    system = qv::test::NewSftpBackend(location, {"bench"});
  }
  ComPtr<qv::ISyncItemCharacteristics> root;
  if (!system || qv::Failed(system->OpenSession(root.Out(), nullptr))) std::abort();
  return system;
}

// The place on the local disk of a folder under the server's "bench". As both servers run on this
// machine, benchmarks can clear and count their uploads directly, without a session.
std::string Served(Protocol protocol, const char* name) {
  const FileServers& servers = FileServers::Instance();
  return protocol == Protocol::Ftp ? servers.FtpServed(name) : servers.SftpServed(name);
}

// Skips the benchmark when its server does not run or its tool is missing.
bool Ready(benchmark::State& state, Protocol protocol, const char* tool = nullptr) {
  const FileServers& servers = FileServers::Instance();
  const bool ftp = protocol == Protocol::Ftp;
  if (ftp ? !servers.Ftp().Started() : !servers.Sftp().Started()) {
    state.SkipWithError((ftp ? servers.Ftp().SkipReason() : servers.Sftp().SkipReason()).c_str());
    return false;
  }
  // The benchmarks of the project's own backends pass no tool and need only the server.
  if (tool && !qv::test::HasProgram(tool)) {
    state.SkipWithError(
        (std::string(tool) + " is not installed (scripts/bench-packages.txt)").c_str());
    return false;
  }
  return true;
}

// The run aborts when a tool copied less than the whole tree.
void ExpectWholeTree(const std::string& folder) {
  if (CountFiles(folder) != static_cast<size_t>(kServedFiles)) {
    std::fprintf(stderr, "%s holds %zu files\n", folder.c_str(), CountFiles(folder));
    // Aborting, unlike skipping, ends the whole run, so the time of an incomplete copy is never
    // reported beside complete ones.
    std::abort();
  }
}

void BM_FileServerCopyItemUpload(benchmark::State& state, Protocol protocol) {
  if (!Ready(state, protocol)) return;
  for (auto _ : state) {
    // Removing the last upload and opening both sessions are kept off the clock. Closing the
    // sessions comes after ResumeTiming and is therefore counted.
    state.PauseTiming();
    fs::remove_all(Served(protocol, "up"));
    const auto from = OpenDrive(FileServers::Instance().Source());
    const auto to = OpenServer(protocol);
    state.ResumeTiming();
    UploadTree(from.Get(), to.Get(), "up");
    to->CloseSession(1);
    from->CloseSession(1);
  }
  // Checked once after the loop. Since each pass removes the folder first, the count can only come
  // from the last pass.
  ExpectWholeTree(Served(protocol, "up"));
  CountPeakMemory(state);
}

void BM_FileServerGetItemDownload(benchmark::State& state, Protocol protocol) {
  if (!Ready(state, protocol)) return;
  const std::string target = FileServers::Instance().Local("down");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    // The target is made anew and empty, so that the download writes new files and the count
    // afterwards cannot include old ones.
    fs::create_directories(target);
    const auto from = OpenServer(protocol);
    state.ResumeTiming();
    DownloadTree(from.Get(), "data", target);
    from->CloseSession(1);
  }
  ExpectWholeTree(target);
  CountPeakMemory(state);
}

void BM_FileServerListTenThousand(benchmark::State& state, Protocol protocol) {
  if (!Ready(state, protocol)) return;
  // One session serves all passes and is opened before the loop, so only the listing is timed.
  const auto system = OpenServer(protocol);
  ComPtr<qv::ISyncPathAttribute> root;
  system->GetSpecialPath(qv::kSpecialPathRoot, root.Out());
  const auto many = ChildPath(system.Get(), root.Get(), "many");
  // A listing that is short or too long ends the run, so a quick but incomplete answer cannot pass
  // as a good time.
  for (auto _ : state)
    if (ListFolder(system.Get(), many.Get()).size() != static_cast<size_t>(kServedListed)) std::abort();
  system->CloseSession(1);
  CountPeakMemory(state);
}

// rclone's words for the server, without a configuration file.
std::vector<std::string> RcloneServer(Protocol protocol) {
  const FileServers& servers = FileServers::Instance();
  if (protocol == Protocol::Ftp)
    return {"--ftp-host", "127.0.0.1",         "--ftp-port", std::to_string(servers.Ftp().Port()),
            "--ftp-user", VsftpdServer::kUser, "--ftp-pass", servers.ObscuredFtpPassword()};
  // Login is by key file, and the host key is checked against the known hosts file of the server
  // object. The last two options keep rclone from trying shell commands on the server to find or
  // compute hashes, so that it only transfers files.
  return {"--sftp-host",
          "127.0.0.1",
          "--sftp-port",
          std::to_string(servers.Sftp().Port()),
          "--sftp-user",
          SshdServer::kUser,
          "--sftp-key-file",
          servers.Key(),
          "--sftp-known-hosts-file",
          servers.KnownHosts(),
          "--sftp-shell-type",
          "none",
          "--sftp-disable-hashcheck"};
}

double RunRclone(Protocol protocol, std::vector<std::string> words) {
  // With an empty configuration, the server is described wholly by the options appended after the
  // command's own words.
  std::vector<std::string> all = {"rclone", "--config", "/dev/null"};
  all.insert(all.end(), words.begin(), words.end());
  const auto server = RcloneServer(protocol);
  all.insert(all.end(), server.begin(), server.end());
  // These pointers refer to the strings in "all", so they are taken only once that list is
  // complete. Adding a word later could move the strings and leave the pointers dangling.
  std::vector<const char*> arguments;
  for (const std::string& word : all) arguments.push_back(word.c_str());
  return RunTool(arguments);
}

std::string RcloneRemote(Protocol protocol, const std::string& folder) {
  // A leading colon names an rclone backend directly, without a configured remote. For FTP and
  // "many" the result is ":ftp:bench/many".
  return (protocol == Protocol::Ftp ? ":ftp:bench/" : ":sftp:bench/") + folder;
}

void BM_FileServerRcloneUpload(benchmark::State& state, Protocol protocol) {
  if (!Ready(state, protocol, "rclone")) return;
  for (auto _ : state) {
    // The removal lies outside the time that RunRclone returns, and only that time is reported.
    // The other tool benchmarks clear their targets in the same way.
    fs::remove_all(Served(protocol, "rclone-up"));
    // One transfer at a time, so that rclone does not gain from parallel connections.
    state.SetIterationTime(
        RunRclone(protocol, {"copy", "--transfers", "1", FileServers::Instance().Source(),
                             RcloneRemote(protocol, "rclone-up")}));
  }
  ExpectWholeTree(Served(protocol, "rclone-up"));
}

void BM_FileServerRcloneDownload(benchmark::State& state, Protocol protocol) {
  if (!Ready(state, protocol, "rclone")) return;
  const std::string target = FileServers::Instance().Local("rclone-down");
  for (auto _ : state) {
    fs::remove_all(target);
    state.SetIterationTime(
        RunRclone(protocol, {"copy", "--transfers", "1", RcloneRemote(protocol, "data"), target}));
  }
  ExpectWholeTree(target);
}

void BM_FileServerRcloneLsf(benchmark::State& state, Protocol protocol) {
  if (!Ready(state, protocol, "rclone")) return;
  for (auto _ : state)
    state.SetIterationTime(RunRclone(protocol, {"lsf", RcloneRemote(protocol, "many")}));
}

// One lftp session on the FTP server running the commands.
double RunLftp(const std::string& commands) {
  const FileServers& servers = FileServers::Instance();
  // With fail-exit lftp stops at the first command that fails, so a refused login does not go on
  // to the transfer. SSL is turned off to keep the session plain FTP.
  const std::string script = std::string("set ftp:ssl-allow no; set cmd:fail-exit yes; open -u ") +
                             VsftpdServer::kUser + ",'" + VsftpdServer::kPassword + "' -p " +
                             std::to_string(servers.Ftp().Port()) + " 127.0.0.1; " + commands;
  return RunTool({"lftp", "-c", script.c_str()});
}

void BM_FileServerLftpMirrorUpload(benchmark::State& state) {
  if (!Ready(state, Protocol::Ftp, "lftp")) return;
  for (auto _ : state) {
    fs::remove_all(Served(Protocol::Ftp, "lftp-up"));
    // -R reverses the mirror into an upload, with the local folder named first and the remote one
    // second. The download below leaves it out and names the remote folder first.
    state.SetIterationTime(
        RunLftp("mirror -R '" + FileServers::Instance().Source() + "' bench/lftp-up"));
  }
  ExpectWholeTree(Served(Protocol::Ftp, "lftp-up"));
}

void BM_FileServerLftpMirrorDownload(benchmark::State& state) {
  if (!Ready(state, Protocol::Ftp, "lftp")) return;
  const std::string target = FileServers::Instance().Local("lftp-down");
  for (auto _ : state) {
    fs::remove_all(target);
    state.SetIterationTime(RunLftp("mirror bench/data '" + target + "'"));
  }
  ExpectWholeTree(target);
}

void BM_FileServerLftpList(benchmark::State& state) {
  if (!Ready(state, Protocol::Ftp, "lftp")) return;
  // -1 prints one name per line. Each pass starts a new lftp, so no listing cached by an earlier
  // session can answer it.
  for (auto _ : state) state.SetIterationTime(RunLftp("cls -1 bench/many"));
}

double RunSftpBatch(const std::string& commands) {
  return FileServers::Instance().SftpBatch().Run(commands);
}

void BM_FileServerOpenSshSftpUpload(benchmark::State& state) {
  if (!Ready(state, Protocol::Sftp, "sftp")) return;
  for (auto _ : state) {
    // The path in the batch, "bench/sftp-up", and the one cleared here are the same folder, seen
    // once through the server and once on the disk.
    fs::remove_all(Served(Protocol::Sftp, "sftp-up"));
    state.SetIterationTime(
        RunSftpBatch("put -r \"" + FileServers::Instance().Source() + "\" bench/sftp-up"));
  }
  ExpectWholeTree(Served(Protocol::Sftp, "sftp-up"));
}

void BM_FileServerOpenSshSftpDownload(benchmark::State& state) {
  if (!Ready(state, Protocol::Sftp, "sftp")) return;
  const std::string target = FileServers::Instance().Local("sftp-down");
  for (auto _ : state) {
    fs::remove_all(target);
    state.SetIterationTime(RunSftpBatch("get -r bench/data \"" + target + "\""));
  }
  ExpectWholeTree(target);
}

void BM_FileServerOpenSshSftpList(benchmark::State& state) {
  if (!Ready(state, Protocol::Sftp, "sftp")) return;
  // -f turns off sorting, so the time is not spent on ordering the 10,000 names.
  for (auto _ : state) state.SetIterationTime(RunSftpBatch("ls -1 -f bench/many"));
}

// Three runs of one iteration each, the median reported beside the mean.
#define THREE_RUNS(timing)      \
  Unit(benchmark::kMillisecond) \
      ->timing()                \
      ->Iterations(1)           \
      ->Repetitions(3)          \
      ->DisplayAggregatesOnly(true)
// OURS(CopyItemUpload, Ftp) registers BM_FileServerCopyItemUpload with Protocol::Ftp as its
// argument. Wall time is taken because the process spends part of each transfer waiting for the
// server.
#define OURS(name, protocol) \
  BENCHMARK_CAPTURE(BM_FileServer##name, protocol, Protocol::protocol)->THREE_RUNS(UseRealTime)
// Manual time is required here, since these benchmarks report through SetIterationTime.
#define RCLONE(name, protocol) \
  BENCHMARK_CAPTURE(BM_FileServer##name, protocol, Protocol::protocol)->THREE_RUNS(UseManualTime)
// Takes no protocol, because each of these tools is tied to one server within its own function.
#define TOOL(name) BENCHMARK(BM_FileServer##name)->THREE_RUNS(UseManualTime)

// Benchmarks run in the order of registration, so each task's own backend, rclone and the
// protocol's own tool stand next to each other in the output, first for FTP and then for SFTP.
// Uploads go to differently named folders, so no entry depends on one before it.
OURS(CopyItemUpload, Ftp);
RCLONE(RcloneUpload, Ftp);
TOOL(LftpMirrorUpload);
OURS(GetItemDownload, Ftp);
RCLONE(RcloneDownload, Ftp);
TOOL(LftpMirrorDownload);
OURS(ListTenThousand, Ftp);
RCLONE(RcloneLsf, Ftp);
TOOL(LftpList);
OURS(CopyItemUpload, Sftp);
RCLONE(RcloneUpload, Sftp);
TOOL(OpenSshSftpUpload);
OURS(GetItemDownload, Sftp);
RCLONE(RcloneDownload, Sftp);
TOOL(OpenSshSftpDownload);
OURS(ListTenThousand, Sftp);
RCLONE(RcloneLsf, Sftp);
TOOL(OpenSshSftpList);

}  // namespace
