// The data set of the synchronisation benchmark, the same on every machine:
//   quelvar_sync_dataset make <folder>
//     20,000 files of exponentially distributed size (mean 10 kB) in 1,000
//     folders (10 top folders of 99 each), from a fixed seed;
//   quelvar_sync_dataset change <folder> <residue>
//     rewrites every file whose number is <residue> modulo 100 (1 % of them)
//     with new bytes and a new size, so two sides given different residues
//     change different files and no change meets another.
// Files are numbered in the order `make` wrote them, which the sorted walk
// of `change` finds again from the names alone.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 20000;
constexpr int kTopFolders = 10;
constexpr int kSubFolders = 99;
constexpr double kMeanSize = 10240.0;
constexpr unsigned kSeed = 20000;

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "quelvar_sync_dataset: %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

std::vector<std::string> Folders(const std::string& root) {
  std::vector<std::string> folders;
  char name[32];
  for (int top = 0; top < kTopFolders; ++top) {
    std::snprintf(name, sizeof name, "/t%02d", top);
    const std::string parent = root + name;
    folders.push_back(parent);
    for (int sub = 1; sub < kSubFolders + 1; ++sub) {
      std::snprintf(name, sizeof name, "/s%02d", sub);
      folders.push_back(parent + name);
    }
  }
  return folders;
}

std::string FilePath(const std::vector<std::string>& folders, std::mt19937_64& random, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "/f%05d.bin", number);
  return folders[random() % folders.size()] + name;
}

bool WriteFile(const std::string& path, std::mt19937_64& random, std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
  FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file && std::fwrite(bytes.data(), 1, size, file) == size;
  if (!file || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "quelvar_sync_dataset: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

std::size_t Size(std::mt19937_64& random) {
  std::exponential_distribution<double> size(1.0 / kMeanSize);
  return static_cast<std::size_t>(size(random));
}

int Make(const std::string& root) {
  const std::vector<std::string> folders = Folders(root);
  if (!MakeFolder(root)) return 1;
  for (const auto& folder : folders)
    if (!MakeFolder(folder)) return 1;
  std::mt19937_64 random(kSeed);
  unsigned long long total = 0;
  for (int number = 0; number < kFiles; ++number) {
    const std::string path = FilePath(folders, random, number);
    const std::size_t size = Size(random);
    if (!WriteFile(path, random, size)) return 1;
    total += size;
  }
  std::printf("%d files, %zu folders, %llu bytes\n", kFiles, folders.size(), total);
  return 0;
}

int Change(const std::string& root, int residue) {
  // The placement draws again the same sequence `make` drew, so the numbers
  // find their folders without listing anything.
  const std::vector<std::string> folders = Folders(root);
  std::mt19937_64 placement(kSeed);
  std::mt19937_64 content(kSeed + 1 + static_cast<unsigned>(residue));
  int changed = 0;
  for (int number = 0; number < kFiles; ++number) {
    const std::string path = FilePath(folders, placement, number);
    const std::size_t size = Size(placement);
    placement.discard(size);
    if (number % 100 != residue) continue;
    if (!WriteFile(path, content, size + 1 + content() % 4096)) return 1;
    ++changed;
  }
  std::printf("%d files changed\n", changed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) return Make(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "change") == 0) return Change(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: quelvar_sync_dataset make <folder>\n"
               "       quelvar_sync_dataset change <folder> <residue 0-99>\n");
  return 2;
}
