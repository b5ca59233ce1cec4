// The Azure Blob client against azurite over TLS on loopback, each beside one
// curl process sending the same requests with an account SAS token made once
// by the benchmark: 2,000 files of exponentially distributed sizes (mean
// 100,000 bytes, about 200 MB) in 20 folders uploaded as blocks and their
// list, a folder of 10,000 blobs listed page by page, and the files
// downloaded. Counter: curl's seconds (`curl_s`) and the client's time over
// curl's (`over_curl`).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/RunTool.h"
#include "framework/values/Encoding.h"
#include "framework/values/Hashing.h"
#include "net/azure/AzureEngine.h"
#include "tests/support/AzuriteServer.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace {

namespace fs = std::filesystem;
using qv::CAzureEngine;
using qv::bench::RunTool;
using qv::test::AzuriteServer;

constexpr int kBlobFolders = 20;
constexpr int kBlobsPerFolder = 100;
constexpr double kMeanBlobSize = 100'000;
constexpr int kListedBlobs = 10'000;
constexpr char kContainer[] = "bench";

[[noreturn]] void Fail(CAzureEngine& client, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), client.GetLastErrorText().c_str());
  std::abort();
}

std::unique_ptr<CAzureEngine> NewAzureClient() {
  auto client = std::make_unique<CAzureEngine>();
  if (!client->SetParameters(AzuriteServer::kDomain, kContainer, AzuriteServer::kAccount,
                             AzuriteServer::kKey, 1) ||
      !client->Start())
    Fail(*client, "connect");
  return client;
}

// An account SAS of the blob service for every resource type, read, write,
// delete, list, add and create, valid until 2099.
std::string AccountSas() {
  const std::string version = "2019-12-12";
  const std::string permissions = "rwdlac";
  const std::string expiry = "2099-01-01T00:00:00Z";
  const std::string text = std::string(AzuriteServer::kAccount) + "\n" + permissions +
                           "\nb\nsco\n\n" + expiry + "\n\nhttps\n" + version + "\n";
  const auto digest = HmacSha256Base64Key(text.data(), text.size(), AzuriteServer::kKey);
  const auto signature = Base64Encode(digest->data(), digest->size());
  return "sv=" + version + "&ss=b&srt=sco&sp=" + permissions + "&se=" + UrlEncode(expiry) +
         "&spr=https&sig=" + UrlEncode(signature.get());
}

// The local tree and azurite with the tree uploaded once under "data/" and
// 10,000 blobs under "many/", made once per run.
class AzureSetting {
 public:
  static AzureSetting& Instance() {
    static AzureSetting setting;
    return setting;
  }
  bool Ready() const { return m_bReady; }
  std::string SkipReason() const {
    return m_pServer ? m_pServer->SkipReason() : "azurite could not be set up";
  }
  const std::vector<std::string>& Files() const { return m_Files; }
  const std::string& Source() const { return m_StrSource; }
  std::string Local(const std::string& name) const { return m_Scratch / name; }
  const std::string& Sas() const { return m_StrSas; }

  // One curl operation's options: the service's address through azurite's
  // port, its authority trusted.
  std::string CurlOperation(const std::string& path) const {
    return "url = \"https://" + std::string(AzuriteServer::kAccount) + "." +
           AzuriteServer::kDomain + "/" + kContainer + path + "\"\ncacert = \"" +
           m_pServer->AuthorityFile() + "\"\nconnect-to = \"" + AzuriteServer::kAccount + "." +
           AzuriteServer::kDomain + ":443:127.0.0.1:" + std::to_string(m_pServer->Port()) +
           "\"\nsilent\nfail\n";
  }
  // The seconds of one curl process running the operations in their order.
  double RunCurl(const std::vector<std::string>& operations) const {
    std::string config;
    for (const std::string& operation : operations)
      config += (config.empty() ? "" : "next\n") + operation;
    const std::string file = m_Scratch / "curl.config";
    qv::test::WriteFile(file, config);
    return RunTool({"curl", "--config", file.c_str()});
  }

 private:
  AzureSetting() {
    std::mt19937 random(20240517);
    std::exponential_distribution<double> size(1.0 / kMeanBlobSize);
    for (int d = 0; d < kBlobFolders; ++d) {
      fs::create_directories(m_StrSource + "/folder " + std::to_string(d));
      for (int f = 0; f < kBlobsPerFolder; ++f) {
        const std::string name = "folder " + std::to_string(d) + "/file " + std::to_string(f);
        // At least one byte: an empty file is one bodiless PUT, which azurite
        // refuses for this version.
        qv::test::WriteFile(m_StrSource + "/" + name,
                            std::string(static_cast<size_t>(size(random)) + 1, 'a'));
        m_Files.push_back(name);
      }
    }
    m_pServer = std::make_unique<AzuriteServer>();
    if (!m_pServer->Started() || !m_pServer->CreateContainer(kContainer)) return;
    m_StrSas = AccountSas();
    const auto client = NewAzureClient();
    for (const std::string& name : m_Files)
      if (!client->PutFile(m_StrSource + "/" + name, "/data/" + name, nullptr, nullptr))
        Fail(*client, name);
    qv::test::WriteFile(m_Scratch / "one", "1");
    for (int i = 0; i < kListedBlobs; ++i)
      if (!client->PutFile(m_Scratch / "one", "/many/entry " + std::to_string(i), nullptr, nullptr))
        Fail(*client, "many");
    m_bReady = true;
  }

  qv::test::ScratchFolder m_Scratch;
  std::string m_StrSource = m_Scratch / "tree";
  std::vector<std::string> m_Files;
  std::unique_ptr<AzuriteServer> m_pServer;
  std::string m_StrSas;
  bool m_bReady = false;
};

#define REQUIRE_AZURITE(state)                           \
  AzureSetting& setting = AzureSetting::Instance();      \
  if (!setting.Ready()) {                                \
    (state).SkipWithError(setting.SkipReason().c_str()); \
    return;                                              \
  }                                                      \
  if (!qv::test::HasProgram("curl")) {                   \
    (state).SkipWithError("curl is not installed");      \
    return;                                              \
  }

std::string Encoded(const std::string& path) { return CAzureEngine().EncodeUrlPath(path); }

void ReportBesideCurl(benchmark::State& state, double ours, double curl) {
  state.counters["curl_s"] = curl;
  state.counters["over_curl"] = ours / curl;
}

void BM_AzurePutFileUpload(benchmark::State& state) {
  REQUIRE_AZURITE(state);
  int run = 0;
  for (auto _ : state) {
    const std::string folder = "/up " + std::to_string(run++) + "/";
    const auto started = std::chrono::steady_clock::now();
    const auto client = NewAzureClient();
    for (const std::string& name : setting.Files())
      if (!client->PutFile(setting.Source() + "/" + name, folder + name, nullptr, nullptr))
        Fail(*client, name);
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The same block and block list of each file, one curl process.
    const std::string list = setting.Local("block list.xml");
    qv::test::WriteFile(list, CAzureEngine::BlockListDocument({CAzureEngine::BlockId(0)}));
    std::vector<std::string> operations;
    for (const std::string& name : setting.Files()) {
      const std::string path = Encoded("/curl " + folder + name);
      operations.push_back(setting.CurlOperation(
                               path + "?comp=block&blockid=" + UrlEncode(CAzureEngine::BlockId(0)) +
                               "&" + setting.Sas()) +
                           "upload-file = \"" + setting.Source() + "/" + name + "\"\n");
      operations.push_back(setting.CurlOperation(path + "?comp=blocklist&" + setting.Sas()) +
                           "request = \"PUT\"\ndata-binary = \"@" + list + "\"\n");
    }
    state.SetIterationTime(ours);
    ReportBesideCurl(state, ours, setting.RunCurl(operations));
  }
}
BENCHMARK(BM_AzurePutFileUpload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_AzureListTenThousand(benchmark::State& state) {
  REQUIRE_AZURITE(state);
  const auto client = NewAzureClient();
  const auto listAll = [&client] {
    qv::FindData found;
    std::unique_ptr<qv::InternetListing> listing;
    if (client->FindFirst("/many", found, listing) != qv::S_OK || !listing)
      Fail(*client, "listing");
    int listed = 1;
    while (client->FindNext(*listing, found) == qv::S_OK) ++listed;
    if (listed != kListedBlobs) std::abort();
  };
  // azurite's first listing after the uploads takes about twice as long as
  // the next ones, whoever asks: it is made before either side is timed.
  listAll();
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    listAll();
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The same pages: their markers read once, then one curl process.
    std::vector<std::string> operations;
    std::string marker, prefix;
    do {
      const std::string query = client->BuildListUrl("/many", marker, prefix);
      operations.push_back(setting.CurlOperation("?" + query + "&" + setting.Sas()) +
                           "output = \"/dev/null\"\n");
      const auto page = qv::test::NewBuffer();
      if (!client->DoRequest(qv::kHttpGet, std::string(kContainer) + "?" + query, nullptr,
                             page.Get()))
        Fail(*client, "page");
      qv::CXmlReply reply(page.Get());
      marker.clear();
      reply.GetChildText("EnumerationResults", "NextMarker", marker);
    } while (!marker.empty());
    state.SetIterationTime(ours);
    ReportBesideCurl(state, ours, setting.RunCurl(operations));
  }
}
// The service's pace varies from run to run: five runs, and their median counts.
BENCHMARK(BM_AzureListTenThousand)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

void BM_AzureGetFileDownload(benchmark::State& state) {
  REQUIRE_AZURITE(state);
  const std::string target = setting.Local("down");
  const std::string curlTarget = setting.Local("curl down");
  for (auto _ : state) {
    for (const std::string& folder : {target, curlTarget}) {
      fs::remove_all(folder);
      for (int d = 0; d < kBlobFolders; ++d)
        fs::create_directories(folder + "/folder " + std::to_string(d));
    }
    const auto started = std::chrono::steady_clock::now();
    const auto client = NewAzureClient();
    for (const std::string& name : setting.Files())
      if (!client->GetFile("/data/" + name, target + "/" + name, nullptr, nullptr))
        Fail(*client, name);
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::vector<std::string> operations;
    for (const std::string& name : setting.Files())
      operations.push_back(setting.CurlOperation(Encoded("/data/" + name) + "?" + setting.Sas()) +
                           "output = \"" + curlTarget + "/" + name + "\"\n");
    state.SetIterationTime(ours);
    ReportBesideCurl(state, ours, setting.RunCurl(operations));
  }
}
BENCHMARK(BM_AzureGetFileDownload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
