// The WebDAV backend against Apache on loopback over HTTP, beside rclone over
// the same server: 2,000 files of 100,000 bytes in 20 folders (200 MB) put
// through CopyItem from a local drive and fetched back through GetItem, each
// beside "rclone copy --transfers 1", and a folder of 10,000 entries listed
// beside "rclone lsf". Each copy runs three times; the peak memory of the
// process is a counter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "attributes/ItemCharacteristics.h"
#include "bench/BackendBench.h"
#include "bench/RunTool.h"
#include "platform/ComPtr.h"
#include "storage/StorageKinds.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"
#include "tests/support/ApacheDavServer.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using qv::ComPtr;
using qv::bench::ChildPath;
using qv::bench::CountPeakMemory;
using qv::bench::DownloadTree;
using qv::bench::ListFolder;
using qv::bench::OpenDrive;
using qv::bench::RunTool;
using qv::bench::UploadTree;

// 20 folders of 100 files of 100,000 bytes come to 200,000,000 bytes for each copy.
constexpr int kDavFolders = 20;
constexpr int kDavFilesPerFolder = 100;
constexpr size_t kDavFileSize = 100'000;
constexpr int kDavListed = 10'000;

// The local tree, the served folder and the server, made once per run.
class WebDavSetting {
 public:
  // Built on the first call, which REQUIRE_DAV_SERVER makes before the timing loop, so making the
  // tree and starting Apache is not measured.
  static WebDavSetting& Instance() {
    static WebDavSetting setting;
    return setting;
  }
  bool Ready() const { return m_pApache && m_pApache->Started(); }
  const std::string& Source() const { return m_StrSource; }
  // The benchmarks also reach this folder directly through the file system, to clear or fill it
  // without going through the server.
  const std::string& Served() const { return m_StrServed; }
  std::string Local(const char* name) const { return m_Scratch / name; }
  // Dereferences m_pApache, as Port() does, so call it only once Ready() has returned true. The
  // "/dav" here and the "dav" leg in OpenWebDav name the same place.
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_pApache->Port()) + "/dav"; }
  int Port() const { return m_pApache->Port(); }

 private:
  WebDavSetting() {
    fs::create_directories(m_StrServed);
    const std::string bytes(kDavFileSize, 'w');
    for (int d = 0; d < kDavFolders; ++d) {
      const std::string folder = m_StrSource + "/folder " + std::to_string(d);
      fs::create_directories(folder);
      for (int f = 0; f < kDavFilesPerFolder; ++f) {
        const int fd = open((folder + "/file " + std::to_string(f) + ".dat").c_str(),
                            O_CREAT | O_WRONLY | O_TRUNC, 0644);
        // A short write ends the run as well, since each benchmark counts on files of the full
        // size.
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
          std::abort();
        close(fd);
      }
    }
    // The entries to list are made straight in the served folder before Apache is started, so no
    // requests are spent on them.
    const std::string many = m_StrServed + "/many";
    fs::create_directories(many);
    for (int i = 0; i < kDavListed; ++i) {
      // An entry that cannot be made is passed over here; BM_WebDavListTenThousand then finds the
      // count wrong and aborts.
      const int fd = open((many + "/entry " + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) close(fd);
    }
    m_pApache = std::make_unique<qv::test::ApacheDavServer>(m_StrServed,
                                                             qv::test::ApacheDavServer::Options{});
  }

  // Must stay ahead of the two paths, whose initializers use it, and of the server. Destruction
  // runs in reverse, so the server object goes before the folder it serves.
  qv::test::ScratchFolder m_Scratch;
  std::string m_StrSource = m_Scratch / "tree";
  std::string m_StrServed = m_Scratch / "served";
  std::unique_ptr<qv::test::ApacheDavServer> m_pApache;
};

// Builds a WebDAV system for the local server and opens its session, or ends the run. The caller
// gets it open and closes it with CloseSession, as each benchmark here does.
ComPtr<qv::ISyncPhysicalSystem> OpenWebDav(int port) {
  qv::ISyncPhysicalSystem* made = nullptr;
  if (qv::Failed(qv::CreatePhysicalSystemByExplicitType(qv::storage_type::kWebDAV, &made)))
    std::abort();
  const auto system = ComPtr<qv::ISyncPhysicalSystem>::Adopt(made);
  qv::ISyncAttributeMap* map = nullptr;
  qv::CreateAttributeMap(&map);
  const ComPtr<qv::ISyncAttributeMap> members(map);
  ComPtr<qv::ISyncAttribute> mode, number;
  qv::MakeNumberAttribute(::SecurityMode, 0, mode);
  qv::MakeNumberAttribute(::PortNumber, static_cast<uint64_t>(port), number);
  members->SetElement(::SecurityMode, mode.Get());
  members->SetElement(::PortNumber, number.Get());
  // The address is put together leg by leg, first the host with its port and security mode, then
  // the folder below it. Both legs have to be in place before OpenSession.
  system->AddLegToPathDefinition("127.0.0.1", members.Get());
  system->AddLegToPathDefinition("dav", nullptr);
  ComPtr<qv::ISyncItemCharacteristics> root;
  // The root's characteristics are not used; only the success of the call matters.
  if (qv::Failed(system->OpenSession(root.Out(), nullptr))) std::abort();
  return system;
}

// Declares "setting" and may return, so it has to stand at the top of a void benchmark body. The
// rclone benchmarks test for the program themselves afterwards.
#define REQUIRE_DAV_SERVER(state)                                          \
  WebDavSetting& setting = WebDavSetting::Instance();                   \
  if (!setting.Ready()) {                                               \
    (state).SkipWithError("Apache (apache2-bin) does not start here");  \
    return;                                                             \
  }

void BM_WebDavCopyItemUpload(benchmark::State& state) {
  REQUIRE_DAV_SERVER(state);
  for (auto _ : state) {
    // Removing the last round's upload and opening both sides are not timed; the copy and the two
    // CloseSession calls are.
    state.PauseTiming();
    fs::remove_all(setting.Served() + "/up");
    const auto from = OpenDrive(setting.Source());
    const auto to = OpenWebDav(setting.Port());
    state.ResumeTiming();
    UploadTree(from.Get(), to.Get(), "up");
    to->CloseSession(1);
    from->CloseSession(1);
  }
  // Called once after the loop, so it covers the whole benchmark and not a single round.
  CountPeakMemory(state);
}
BENCHMARK(BM_WebDavCopyItemUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RcloneCopyUpload(benchmark::State& state) {
  REQUIRE_DAV_SERVER(state);
  if (!qv::test::HasProgram("rclone")) {
    state.SkipWithError("rclone is not installed (scripts/bench-packages.txt)");
    return;
  }
  const std::string url = setting.Url();
  for (auto _ : state) {
    // rclone copy skips files that already match at the target, so the upload of an earlier round
    // has to go first.
    fs::remove_all(setting.Served() + "/rclone-up");
    // "--config /dev/null" keeps the user's rclone settings out. ":webdav:" is a remote made up on
    // the command line, which takes its address from "--webdav-url".
    state.SetIterationTime(RunTool({"rclone", "--config", "/dev/null", "copy", "--transfers", "1",
                                    "--webdav-url", url.c_str(), setting.Source().c_str(),
                                    ":webdav:rclone-up"}));
  }
}
BENCHMARK(BM_RcloneCopyUpload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_WebDavGetItemDownload(benchmark::State& state) {
  REQUIRE_DAV_SERVER(state);
  // What the upload benchmark put there, or the same tree put there now.
  if (!fs::exists(setting.Served() + "/up")) fs::copy(setting.Source(), setting.Served() + "/up",
                                                      fs::copy_options::recursive);
  // A folder of its own beside "rclone-down", so neither download benchmark finds or removes the
  // other's files.
  const std::string target = setting.Local("down");
  for (auto _ : state) {
    state.PauseTiming();
    // Each round starts with an empty target that exists; this and the connect are outside the
    // measured time.
    fs::remove_all(target);
    fs::create_directories(target);
    const auto from = OpenWebDav(setting.Port());
    state.ResumeTiming();
    DownloadTree(from.Get(), "up", target);
    from->CloseSession(1);
  }
  CountPeakMemory(state);
}
BENCHMARK(BM_WebDavGetItemDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RcloneCopyDownload(benchmark::State& state) {
  REQUIRE_DAV_SERVER(state);
  if (!qv::test::HasProgram("rclone")) {
    state.SkipWithError("rclone is not installed (scripts/bench-packages.txt)");
    return;
  }
  // Lets this benchmark run alone through a filter. As "/up" does not exist at that point, the
  // recursive copy creates it with the tree's folders directly inside, the same layout the upload
  // gives.
  if (!fs::exists(setting.Served() + "/up")) fs::copy(setting.Source(), setting.Served() + "/up",
                                                      fs::copy_options::recursive);
  const std::string url = setting.Url();
  const std::string target = setting.Local("rclone-down");
  for (auto _ : state) {
    // Done outside RunTool, so it does not count in the manual time. Left out, the second and
    // third rounds would find the files in place and skip them.
    fs::remove_all(target);
    state.SetIterationTime(RunTool({"rclone", "--config", "/dev/null", "copy", "--transfers", "1",
                                    "--webdav-url", url.c_str(), ":webdav:up", target.c_str()}));
  }
}
BENCHMARK(BM_RcloneCopyDownload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_WebDavListTenThousand(benchmark::State& state) {
  REQUIRE_DAV_SERVER(state);
  // The session is opened and the path to "many" worked out once, so a round measures the listing
  // alone, while each rclone round includes the start of a process.
  const auto system = OpenWebDav(setting.Port());
  ComPtr<qv::ISyncPathAttribute> root;
  system->GetSpecialPath(qv::kSpecialPathRoot, root.Out());
  const auto many = ChildPath(system.Get(), root.Get(), "many");
  for (auto _ : state) {
    const size_t listed = ListFolder(system.Get(), many.Get()).size();
    // A listing with entries missing or doubled would make the time meaningless, so any other
    // count ends the run.
    if (listed != kDavListed) std::abort();
  }
  system->CloseSession(1);
  CountPeakMemory(state);
}
BENCHMARK(BM_WebDavListTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RcloneLsfTenThousand(benchmark::State& state) {
  REQUIRE_DAV_SERVER(state);
  if (!qv::test::HasProgram("rclone")) {
    state.SkipWithError("rclone is not installed (scripts/bench-packages.txt)");
    return;
  }
  const std::string url = setting.Url();
  // url is declared outside the loop because the argument list holds only a pointer into it.
  for (auto _ : state)
    state.SetIterationTime(RunTool(
        {"rclone", "--config", "/dev/null", "lsf", "--webdav-url", url.c_str(), ":webdav:many"}));
}
BENCHMARK(BM_RcloneLsfTenThousand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
