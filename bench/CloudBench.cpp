// The OneDrive, Dropbox, Box and Google Drive backends against the cloud
// fixture, each beside the same requests replayed by one curl process on the
// same fixture in the same run: 2,000 files of 100,000 bytes in 200 folders
// (200 MB) put through CopyItem from a local drive, a folder of 10,000
// entries listed, and the files fetched back through GetItem. The fixture
// starts afresh before each side, so the replay meets the same session ids
// and addresses. Counters: curl's seconds, our time over curl's, the
// process's peak memory (the parse of the fixture's record for the replay
// included) and what a listing holds while its entries are kept; the upload
// counts its requests per file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "attributes/AttributeFactory.h"
#include "bench/BackendBench.h"
#include "bench/RunTool.h"
#include "storage/StorageKinds.h"
#include "storage/locations/LocationKeys.h"
#include "tests/support/CloudFixture.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using qv::ComPtr;
using qv::bench::ChildPath;
using qv::bench::CountPeakMemory;
using qv::bench::ListFolder;
using qv::bench::NameOf;
using qv::bench::OpenDrive;
using qv::bench::RunTool;
using qv::test::CloudFixture;

constexpr int kCloudFolders = 200;
constexpr int kCloudFilesPerFolder = 10;
constexpr size_t kCloudFileSize = 100'000;
constexpr int kCloudListed = 10'000;

// The local tree, a served tree of the same files, the listed folder and the
// fixture, made once per run.
class CloudSetting {
 public:
  static CloudSetting& Instance() {
    static CloudSetting setting;
    return setting;
  }
  bool Ready() const { return m_Cloud.Started(); }
  CloudFixture& Cloud() { return m_Cloud; }
  const std::string& Source() const { return m_StrSource; }
  std::string Scratch(const std::string& name) const { return m_Scratch / name; }

  enum class Served { Empty, Listing, Tree };

  // A fresh served folder for one side of a measurement: empty, holding the
  // listed folder "many", or the tree below "up". The one before stays for
  // the replay of its requests; older ones go.
  std::string Serve(Served what) {
    if (m_nServed > 1) {
      const std::string old = m_Scratch / ("served " + std::to_string(m_nServed - 1));
      fs::remove_all(old);
      fs::remove_all(old + " bodies");
    }
    const std::string root = m_Scratch / ("served " + std::to_string(++m_nServed));
    fs::create_directories(root);
    if (what == Served::Tree) fs::copy(m_StrSource, root + "/up", fs::copy_options::recursive);
    if (what == Served::Listing) {
      fs::create_directories(root + "/many");
      for (int i = 0; i < kCloudListed; ++i) {
        const int fd =
            open((root + "/many/entry " + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
      }
    }
    m_Cloud.Reset(root);
    // The bodies of the requests stay for their replay.
    const std::string bodies = root + " bodies";
    fs::create_directories(bodies);
    m_Cloud.Control("\"keep_bodies\": \"" + bodies + "\"");
    return root;
  }

 private:
  CloudSetting() {
    const std::string bytes(kCloudFileSize, 'c');
    for (int d = 0; d < kCloudFolders; ++d) {
      const std::string folder = m_StrSource + "/folder " + std::to_string(d);
      fs::create_directories(folder);
      for (int f = 0; f < kCloudFilesPerFolder; ++f) {
        const int fd = open((folder + "/file " + std::to_string(f) + ".dat").c_str(),
                            O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
          std::abort();
        close(fd);
      }
    }
  }

  qv::test::ScratchFolder m_Scratch;
  std::string m_StrSource = m_Scratch / "tree";
  int m_nServed = 0;
  CloudFixture m_Cloud;
};

ComPtr<qv::ISyncPhysicalSystem> OpenCloud(uint32_t type) {
  qv::ISyncPhysicalSystem* made = nullptr;
  if (qv::Failed(qv::CreatePhysicalSystemByExplicitType(type, &made))) std::abort();
  const auto system = ComPtr<qv::ISyncPhysicalSystem>::Adopt(made);
  qv::ISyncAttributeMap* map = nullptr;
  qv::CreateAttributeMap(&map);
  const ComPtr<qv::ISyncAttributeMap> members(map);
  for (const auto& [key, token] : {std::pair{::AccessToken, CloudFixture::kAccessToken},
                                   std::pair{::RefreshToken, CloudFixture::kRefreshToken}}) {
    ComPtr<qv::ISyncAttribute> value;
    qv::MakeStringAttribute(key, token, value);
    members->SetElement(key, value.Get());
  }
  system->AddLegToPathDefinition("cloud", members.Get());
  ComPtr<qv::ISyncItemCharacteristics> root;
  if (qv::Failed(system->OpenSession(root.Out(), nullptr))) std::abort();
  return system;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The requests the fixture recorded as one curl configuration, each request
// a group of its own with the fixture's address map and authority.
std::string CurlConfiguration(const std::vector<CloudFixture::Recorded>& requests) {
  std::string common =
      "silent\noutput = \"/dev/null\"\ncacert = " + Quoted(std::getenv("QUELVAR_CA_FILE")) + "\n";
  const std::string map = std::getenv("QUELVAR_CONNECT_TO");
  for (size_t start = 0, end; (end = map.find(';', start)) != std::string::npos; start = end + 1)
    common += "connect-to = " + Quoted(map.substr(start, end - start)) + "\n";
  std::string text;
  for (const CloudFixture::Recorded& request : requests) {
    if (!text.empty()) text += "next\n";
    text += common + "url = " + Quoted("https://" + request.host + request.target) + "\n" +
            "request = " + request.method + "\n";
    for (const auto& [name, value] : request.headers)
      if (name != "host" && name != "content-length" && name != "expect" &&
          name != "transfer-encoding" && name != "accept")
        text += "header = " + Quoted(name + ": " + value) + "\n";
    if (request.method != "GET" && !request.bodyFile.empty())
      text += "data-binary = " + Quoted("@" + request.bodyFile) + "\n";
  }
  return text;
}

// Curl's seconds for the requests recorded since the fixture last served a
// folder, replayed on a fresh folder of the same kind.
double ReplayWithCurl(CloudSetting& setting, CloudSetting::Served what) {
  const std::string config = setting.Scratch("replay.curl");
  std::ofstream(config) << CurlConfiguration(setting.Cloud().Requests());
  setting.Serve(what);
  return RunTool({"curl", "--config", config.c_str()});
}

// What the heap holds now, its mapped blocks included: unlike the resident
// size, it is not hidden by memory an earlier measurement left to reuse.
double HeapMegabytes() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

// `ours` and `curl` are the sums over the iterations.
void ReportSumsBesideCurl(benchmark::State& state, double ours, double curl) {
  state.counters["curl_s"] = curl / static_cast<double>(state.iterations());
  state.counters["over_curl"] = curl > 0 ? ours / curl : 0;
  CountPeakMemory(state);
}

#define REQUIRE_CLOUD_FIXTURE(state)                                                        \
  CloudSetting& setting = CloudSetting::Instance();                                   \
  if (!setting.Ready() || !qv::test::HasProgram("curl")) {                            \
    (state).SkipWithError("the cloud fixture (python3, openssl) or curl is missing"); \
    return;                                                                           \
  }

double Seconds(const std::function<void()>& work) {
  const auto started = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_CloudCopyItemUpload(benchmark::State& state, uint32_t type) {
  REQUIRE_CLOUD_FIXTURE(state);
  double ours = 0, curl = 0, requests = 0;
  for (auto _ : state) {
    setting.Serve(CloudSetting::Served::Empty);
    const auto from = OpenDrive(setting.Source());
    const auto to = OpenCloud(type);
    ComPtr<qv::ISyncPathAttribute> fromRoot, toRoot;
    from->GetSpecialPath(qv::kSpecialPathRoot, fromRoot.Out());
    to->GetSpecialPath(qv::kSpecialPathRoot, toRoot.Out());
    const double took = Seconds([&] {
      const auto up = ChildPath(to.Get(), toRoot.Get(), "up");
      ComPtr<qv::ISyncItemCharacteristics> created;
      to->CreateCollection(from.Get(), up.Get(), created.Out());
      for (const auto& folder : ListFolder(from.Get(), fromRoot.Get())) {
        ComPtr<qv::ISyncPathAttribute> location;
        folder->GetLocation(location.Out());
        const auto target = ChildPath(to.Get(), up.Get(), NameOf(folder.Get()));
        to->CreateCollection(from.Get(), target.Get(), created.Out());
        for (const auto& file : ListFolder(from.Get(), location.Get())) {
          ComPtr<qv::ISyncPathAttribute> source;
          file->GetLocation(source.Out());
          if (qv::Failed(to->CopyItem(ChildPath(to.Get(), target.Get(), NameOf(file.Get())).Get(),
                                      from.Get(), source.Get(), file.Get(), created.Out())))
            std::abort();
        }
      }
    });
    state.SetIterationTime(took);
    to->CloseSession(1);
    from->CloseSession(1);
    ours += took;
    requests = static_cast<double>(setting.Cloud().Requests().size());
    curl += ReplayWithCurl(setting, CloudSetting::Served::Empty);
  }
  ReportSumsBesideCurl(state, ours, curl);
  // The folders' own requests included.
  state.counters["requests_per_file"] = requests / (kCloudFolders * kCloudFilesPerFolder);
}

void BM_CloudListing(benchmark::State& state, uint32_t type) {
  REQUIRE_CLOUD_FIXTURE(state);
  double ours = 0, curl = 0, held = 0;
  for (auto _ : state) {
    setting.Serve(CloudSetting::Served::Listing);
    const auto system = OpenCloud(type);
    ComPtr<qv::ISyncPathAttribute> root;
    system->GetSpecialPath(qv::kSpecialPathRoot, root.Out());
    const auto many = ChildPath(system.Get(), root.Get(), "many");
    const double before = HeapMegabytes();
    std::vector<ComPtr<qv::ISyncItemCharacteristics>> listed;
    const double took = Seconds([&] { listed = ListFolder(system.Get(), many.Get()); });
    if (listed.size() != static_cast<size_t>(kCloudListed)) std::abort();
    held = std::max(held, HeapMegabytes() - before);
    listed.clear();
    state.SetIterationTime(took);
    system->CloseSession(1);
    ours += took;
    curl += ReplayWithCurl(setting, CloudSetting::Served::Listing);
  }
  ReportSumsBesideCurl(state, ours, curl);
  state.counters["listing_MB"] = held;
}

void BM_CloudGetItemDownload(benchmark::State& state, uint32_t type) {
  REQUIRE_CLOUD_FIXTURE(state);
  double ours = 0, curl = 0;
  const std::string target = setting.Scratch("down");
  for (auto _ : state) {
    setting.Serve(CloudSetting::Served::Tree);
    fs::remove_all(target);
    fs::create_directories(target);
    const auto from = OpenCloud(type);
    ComPtr<qv::ISyncPathAttribute> root;
    from->GetSpecialPath(qv::kSpecialPathRoot, root.Out());
    const auto up = ChildPath(from.Get(), root.Get(), "up");
    const auto folders = ListFolder(from.Get(), up.Get());
    const double took = Seconds([&] {
      for (const auto& folder : folders) {
        ComPtr<qv::ISyncPathAttribute> location;
        folder->GetLocation(location.Out());
        const std::string local = target + "/" + NameOf(folder.Get());
        fs::create_directories(local);
        for (const auto& file : ListFolder(from.Get(), location.Get())) {
          ComPtr<qv::ISyncPathAttribute> source;
          file->GetLocation(source.Out());
          if (qv::Failed(from->GetItem(source.Get(), (local + "/" + NameOf(file.Get())).c_str())))
            std::abort();
        }
      }
    });
    state.SetIterationTime(took);
    from->CloseSession(1);
    ours += took;
    curl += ReplayWithCurl(setting, CloudSetting::Served::Tree);
  }
  ReportSumsBesideCurl(state, ours, curl);
}

constexpr uint32_t kOneDrive = qv::storage_type::kOneDrive;
constexpr uint32_t kDropbox = qv::storage_type::kDropbox;
constexpr uint32_t kBox = qv::storage_type::kBox;
constexpr uint32_t kGoogleDrive = qv::storage_type::kGoogleDrive;

BENCHMARK_CAPTURE(BM_CloudCopyItemUpload, OneDrive, kOneDrive)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CloudCopyItemUpload, Dropbox, kDropbox)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CloudListing, OneDrive, kOneDrive)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CloudListing, Dropbox, kDropbox)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CloudGetItemDownload, OneDrive, kOneDrive)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CloudGetItemDownload, Dropbox, kDropbox)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CloudCopyItemUpload, Box, kBox)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CloudListing, Box, kBox)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CloudGetItemDownload, Box, kBox)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CloudCopyItemUpload, GoogleDrive, kGoogleDrive)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CloudListing, GoogleDrive, kGoogleDrive)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CloudGetItemDownload, GoogleDrive, kGoogleDrive)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
