// The S3 client against s3rver over TLS on loopback (no signing front),
// beside rclone on the same server, one transfer and one checker: 2,000 files
// of exponentially distributed sizes (mean 100,000 bytes, about 200 MB) in
// 20 folders uploaded (every file multipart, as this client does, beside
// rclone with "--s3-upload-cutoff 0", and rclone's single PUTs for scale),
// downloaded, and a folder of 10,000 keys listed beside "rclone lsf".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/RunTool.h"
#include "net/s3/S3Engine.h"
#include "platform/Text.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/S3TestServer.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

namespace fs = std::filesystem;
using qv::bench::RunTool;
using qv::test::S3TestServer;

constexpr int kObjectFolders = 20;
constexpr int kObjectsPerFolder = 100;
constexpr double kMeanObjectSize = 100'000;
constexpr int kListedObjects = 10'000;
constexpr char kBucket[] = "quelvar-bench";

// Ends the run with the client's reason.
[[noreturn]] void Fail(qv::CS3Engine& client, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), client.GetLastErrorText().c_str());
  std::abort();
}

// Hands back a client with an open session, or ends the run, so callers don't test the result. The
// bucket need not exist yet: the S3Setting constructor calls this before CreateBucket.
std::unique_ptr<qv::CS3Engine> NewS3Client() {
  auto client = std::make_unique<qv::CS3Engine>();
  // The session is opened only if the parameters were accepted; either failure ends in Fail with
  // the client's own text.
  if (!client->SetParameters("", S3TestServer::kStoreAccessKeyId, S3TestServer::kStoreSecretKey,
                             kBucket, "", 1, false, false, false) ||
      !client->OpenInternetSession())
    Fail(*client, "connect");
  return client;
}

// The local tree, the server with the tree uploaded once under "data/" and
// the 10,000 keys under "many/", made once per run.
class S3Setting {
 public:
  // The static is built on the first call, so the first benchmark that gets here pays for the
  // tree, the server and the uploads. That happens in REQUIRE_S3_SERVER, ahead of the timing loop,
  // and stays out of the figures.
  static S3Setting& Instance() {
    static S3Setting setting;
    return setting;
  }
  // False when the constructor returned early, in which case the bucket and its keys were never
  // made. A later failure in the constructor aborts, so a setting that is ready also has "data/"
  // and "many/" in full.
  bool Ready() const { return m_pServer && m_pServer->Started(); }
  std::string SkipReason() const { return m_pServer ? m_pServer->SkipReason() : "no server"; }
  // Paths relative to Source(), such as "folder 3/file 7". The same string serves as the local
  // path and as the tail of the object key.
  const std::vector<std::string>& Files() const { return m_Files; }
  const std::string& Source() const { return m_StrSource; }
  std::string Local(const char* name) const { return m_Scratch / name; }
  // For "data" this gives "bench:quelvar-bench/data". The remote name "bench" has to match the
  // BENCH in the RCLONE_CONFIG_BENCH_ variables set by the constructor.
  std::string Remote(const char* folder) const {
    return qv::Concatenated("bench:", kBucket, "/", folder);
  }

 private:
  S3Setting() {
    // The fixed seed gives the same file sizes on each run with the same standard library, which
    // keeps runs comparable.
    std::mt19937 random(20240517);
    // The distribution takes a rate, not a mean: 1 / 100,000 = 0.00001 gives sizes that average
    // 100,000 bytes.
    std::exponential_distribution<double> size(1.0 / kMeanObjectSize);
    for (int d = 0; d < kObjectFolders; ++d) {
      fs::create_directories(m_StrSource + "/folder " + std::to_string(d));
      for (int f = 0; f < kObjectsPerFolder; ++f) {
        const std::string name = "folder " + std::to_string(d) + "/file " + std::to_string(f);
        // The cast drops the fraction, so a draw of 0.7 makes an empty file. Zero is therefore a
        // possible size in every transfer.
        qv::test::WriteFile(m_StrSource + "/" + name,
                            std::string(static_cast<size_t>(size(random)), 's'));
        m_Files.push_back(name);
      }
    }
    m_pServer = std::make_unique<S3TestServer>(nullptr, false);
    // Leaves m_pServer set, so that SkipReason() can still ask it why it did not start.
    if (!m_pServer->Started()) return;
    const std::string endpoint = "https://127.0.0.1:" + std::to_string(m_pServer->Port());
    // An empty configuration file keeps the user's own rclone remotes and settings out; the remote
    // is defined by the environment alone.
    qv::test::WriteFile(m_Scratch / "rclone.conf", "");
    // rclone reads RCLONE_CONFIG_<REMOTE>_<OPTION> as the options of a remote, so no "rclone
    // config" step is needed. Path style puts the bucket in the URL path, because a bucket name
    // cannot be put in front of an IP address as a host name.
    const std::vector<std::pair<const char*, std::string>> rclone = {
        {"RCLONE_CONFIG", m_Scratch / "rclone.conf"},
        {"RCLONE_CA_CERT", m_pServer->CaFile()},
        {"RCLONE_CONFIG_BENCH_TYPE", "s3"},
        {"RCLONE_CONFIG_BENCH_PROVIDER", "Other"},
        {"RCLONE_CONFIG_BENCH_ACCESS_KEY_ID", S3TestServer::kStoreAccessKeyId},
        {"RCLONE_CONFIG_BENCH_SECRET_ACCESS_KEY", S3TestServer::kStoreSecretKey},
        {"RCLONE_CONFIG_BENCH_REGION", "us-east-1"},
        {"RCLONE_CONFIG_BENCH_FORCE_PATH_STYLE", "true"},
        {"RCLONE_CONFIG_BENCH_ENDPOINT", endpoint}};
    // Held in a member and not in locals, because the rclone processes that inherit these
    // variables are started long after the constructor has returned.
    for (const auto& [name, value] : rclone)
      m_Environment.push_back(std::make_unique<qv::test::ScopedEnvironment>(name, value));
    // These variables can point TLS code at other CA files. They are dealt with before the first
    // client is made below.
    for (const char* name : {"AWS_CA_BUNDLE", "SSL_CERT_FILE", "CURL_CA_BUNDLE"})
      m_Environment.push_back(std::make_unique<qv::test::ScopedEnvironment>(name, std::nullopt));
    const auto client = NewS3Client();
    // The bucket comes first, since all the puts that follow go into it.
    if (!client->CreateBucket(kBucket)) Fail(*client, "bucket");
    // The download benchmarks read this copy and not what an upload benchmark left, so they also
    // work when run alone through a filter.
    for (const std::string& name : m_Files)
      if (!client->PutFile(m_StrSource + "/" + name, "/data/" + name, nullptr, nullptr))
        Fail(*client, name);
    // The listing needs only the names, so each key is one plain PUT request with no local file
    // behind it.
    for (int i = 0; i < kListedObjects; ++i)
      if (!client->DoRequest(qv::kHttpPut, "/many/entry " + std::to_string(i), nullptr, nullptr))
        Fail(*client, "many");
  }

  // Declared first because m_StrSource is initialized from it. Members are destroyed in reverse
  // order, so the environment and the server go before the folder that holds their files.
  qv::test::ScratchFolder m_Scratch;
  std::string m_StrSource = m_Scratch / "tree";
  std::vector<std::string> m_Files;
  std::unique_ptr<S3TestServer> m_pServer;
  std::vector<std::unique_ptr<qv::test::ScopedEnvironment>> m_Environment;
};

// Declares "setting" in the calling function and returns from it on a skip, so it belongs at the
// top of a void benchmark body, before the loop. Pass true for "rclone" only where the tool is
// run.
#define REQUIRE_S3_SERVER(state, rclone)                                             \
  S3Setting& setting = S3Setting::Instance();                                      \
  if (!setting.Ready()) {                                                          \
    (state).SkipWithError(setting.SkipReason().c_str());                           \
    return;                                                                        \
  }                                                                                \
  if ((rclone) && !qv::test::HasProgram("rclone")) {                               \
    (state).SkipWithError("rclone is not installed (scripts/bench-packages.txt)"); \
    return;                                                                        \
  }

// Making the client and opening its session count in the measured time here, much as the start of
// the rclone process counts on the other side.
void BM_S3PutFileUpload(benchmark::State& state) {
  REQUIRE_S3_SERVER(state, false);
  int run = 0;
  for (auto _ : state) {
    const auto client = NewS3Client();
    // Each round writes under its own prefix, "/up 0/", then "/up 1/", so no round overwrites the
    // keys of another.
    const std::string folder = "/up " + std::to_string(run++) + "/";
    for (const std::string& name : setting.Files())
      if (!client->PutFile(setting.Source() + "/" + name, folder + name, nullptr, nullptr))
        Fail(*client, name);
  }
}
// Wall time is reported, since processor time would leave out the waits on the server. One
// iteration is already 2,000 uploads.
BENCHMARK(BM_S3PutFileUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void RcloneUpload(benchmark::State& state, bool multipart) {
  REQUIRE_S3_SERVER(state, true);
  int run = 0;
  for (auto _ : state) {
    // The two variants and the rounds get separate targets, for example "rclone multipart 0" and
    // "rclone single 0". rclone copy skips files that already match at the target, so a shared one
    // would leave the second run little to do.
    const std::string target =
        setting.Remote(multipart ? "rclone multipart " : "rclone single ") + std::to_string(run++);
    std::vector<const char*> words = {"rclone", "copy", "--transfers", "1", "--checkers", "1"};
    if (multipart) words.insert(words.end(), {"--s3-upload-cutoff", "0"});
    // The list holds bare pointers, so both strings must stay alive and unchanged until RunTool
    // returns.
    words.insert(words.end(), {setting.Source().c_str(), target.c_str()});
    // The figure comes from RunTool, in seconds, and counts only because the registrations below
    // ask for UseManualTime.
    state.SetIterationTime(RunTool(words));
  }
}

void BM_RcloneS3UploadEveryFileMultipart(benchmark::State& state) { RcloneUpload(state, true); }
BENCHMARK(BM_RcloneS3UploadEveryFileMultipart)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_RcloneS3UploadSinglePut(benchmark::State& state) { RcloneUpload(state, false); }
BENCHMARK(BM_RcloneS3UploadSinglePut)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_S3GetFileDownload(benchmark::State& state) {
  REQUIRE_S3_SERVER(state, false);
  const std::string target = setting.Local("down");
  for (auto _ : state) {
    // Clearing the target, making its folders and connecting are left out of the time; only the
    // GetFile calls are measured. The folders are made here because each name has a folder part.
    state.PauseTiming();
    fs::remove_all(target);
    for (int d = 0; d < kObjectFolders; ++d)
      fs::create_directories(target + "/folder " + std::to_string(d));
    const auto client = NewS3Client();
    state.ResumeTiming();
    for (const std::string& name : setting.Files())
      if (!client->GetFile("/data/" + name, target + "/" + name, nullptr, nullptr))
        Fail(*client, name);
  }
}
BENCHMARK(BM_S3GetFileDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RcloneS3Download(benchmark::State& state) {
  REQUIRE_S3_SERVER(state, true);
  const std::string target = setting.Local("rclone down");
  const std::string source = setting.Remote("data");
  for (auto _ : state) {
    // Needs no PauseTiming, as only the time given to SetIterationTime counts. Without it, rclone
    // would find the files of an earlier round and skip them.
    fs::remove_all(target);
    state.SetIterationTime(RunTool(
        {"rclone", "copy", "--transfers", "1", "--checkers", "1", source.c_str(), target.c_str()}));
  }
}
BENCHMARK(BM_RcloneS3Download)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_S3ListTenThousand(benchmark::State& state) {
  REQUIRE_S3_SERVER(state, false);
  // One session serves all three rounds, so connecting is not part of the listing time.
  const auto client = NewS3Client();
  for (auto _ : state) {
    qv::FindData found;
    std::unique_ptr<qv::InternetListing> listing;
    if (client->FindFirst("/many", found, listing) != qv::S_OK || !listing)
      Fail(*client, "listing");
    // FindFirst has already delivered one entry, so 9,999 successful FindNext calls bring the
    // count to 10,000.
    int listed = 1;
    while (client->FindNext(*listing, found) == qv::S_OK) ++listed;
    // The loop above stops at any result but S_OK, an error included. The count tells a full
    // listing from one cut short.
    if (listed != kListedObjects) std::abort();
  }
}
BENCHMARK(BM_S3ListTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RcloneS3LsfTenThousand(benchmark::State& state) {
  REQUIRE_S3_SERVER(state, true);
  const std::string many = setting.Remote("many");
  for (auto _ : state) state.SetIterationTime(RunTool({"rclone", "lsf", many.c_str()}));
}
BENCHMARK(BM_RcloneS3LsfTenThousand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
