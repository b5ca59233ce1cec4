// A 256 MiB file read whole into a block buffer and written back to a new
// file (flushed to disk and renamed into place), beside cp of the same file
// followed by sync of the copy. Both run in a scratch folder under TMPDIR,
// from a source the page cache holds after the first round.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "attributes/SyncBuffer.h"
#include "attributes/SyncBufferFiles.h"
#include "platform/ComPtr.h"

extern char** environ;

namespace {

// 256 << 20 is 268,435,456 bytes, written by the constructor as 256 chunks of 1 MiB.
constexpr size_t kBufferedFileSize = size_t{256} << 20;

// Owns the scratch folder with the source file, which both benchmarks share and which is written
// once, at first use. Each round writes the same target path again.
class ScratchFile {
 public:
  static ScratchFile& Instance() {
    static ScratchFile file;
    return file;
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
  }
  std::string Source() const { return m_Folder + "/source"; }
  std::string Target() const { return m_Folder + "/target"; }

 private:
  ScratchFile() {
    const char* temp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so the string must be writable, and the folder's real
    // name is read from it afterwards.
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qv-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_Folder = pattern;
    std::vector<char> bytes(1 << 20);
    std::ofstream out(Source(), std::ios::binary);
    for (size_t done = 0; done < kBufferedFileSize; done += bytes.size()) {
      // Stamps the first byte of each 4 KiB with the chunk's number and leaves the rest zero. For
      // the sixth chunk, done is 5,242,880, and shifted right by 20 that is 5.
      for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(done >> 20);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::fprintf(stderr, "256 MiB file in %s\n", m_Folder.c_str());
  }
  std::string m_Folder;
};

// Takes the words by value because posix_spawnp wants writable char pointers; they point into this
// copy, which lives until the child has been waited for.
bool Run(std::vector<std::string> words) {
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
    return false;
  int status = 0;
  // True only for a normal exit with code 0; a child ended by a signal counts as a failure.
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ReadFileToSyncBufferThenWriteSyncBufferToFile(benchmark::State& state) {
  const ScratchFile& file = ScratchFile::Instance();
  for (auto _ : state) {
    qv::ComPtr<qv::ISyncBuffer> buffer;
    const char* label = nullptr;
    // Stops at the first step that fails. If no buffer could be made, label is still null, and the
    // fixed text below is used instead.
    if (qv::Failed(qv::CreateSyncBuffer(buffer)) ||
        qv::Failed(qv::ReadFileToSyncBuffer(file.Source(), buffer.Get(), &label)) ||
        qv::Failed(qv::WriteSyncBufferToFile(file.Target(), buffer.Get(), &label)))
      state.SkipWithError(label ? label : "no buffer");
  }
  // Counts the file once per round, though its bytes are both read and written; BM_CpThenSync
  // counts the same way, so the two rates compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBufferedFileSize));
}

void BM_CpThenSync(benchmark::State& state) {
  const ScratchFile& file = ScratchFile::Instance();
  for (auto _ : state) {
    // sync runs only after a successful cp, and flushes just the copy.
    if (!Run({"cp", file.Source(), file.Target()}) || !Run({"sync", file.Target()}))
      state.SkipWithError("cp or sync failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBufferedFileSize));
}

}  // namespace

BENCHMARK(BM_ReadFileToSyncBufferThenWriteSyncBufferToFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_CpThenSync)->Unit(benchmark::kMillisecond)->Iterations(8);
