// The data sets of the synchronisation benchmark, the same on every machine:
//   quelvar_sync_dataset make <folder> [<shape>]
//     files of exponentially distributed size from a fixed seed; without a
//     shape 20,000 files of mean 10 kB in 1,000 folders (10 top folders of 99
//     each);
//   quelvar_sync_dataset change <folder> <residue> [<shape>]
//     rewrites every file whose number is <residue> modulo 100 (1 % of them)
//     with new bytes and a new size, so two sides given different residues
//     change different files and no change meets another.
// A shape is "<files> <mean size> spread|flat": spread puts 20 files to a
// folder on average, in top folders of 99 folders each; flat puts every file
// in the one folder.
// Files are numbered in the order `make` wrote them, which `change` finds
// again by drawing the same sequence.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSubFolders = 99;
constexpr int kFilesPerTopFolder = 2000;
constexpr unsigned kSeed = 20000;

struct Shape {
  int files = 20000;
  double meanSize = 10240.0;
  bool flat = false;
};

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "quelvar_sync_dataset: %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

// The folders files go into; the root itself only when the shape is flat.
std::vector<std::string> Folders(const std::string& root, const Shape& shape) {
  if (shape.flat) return {root};
  std::vector<std::string> folders;
  char name[32];
  const int tops = std::max(1, shape.files / kFilesPerTopFolder);
  for (int top = 0; top < tops; ++top) {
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

std::size_t Size(std::mt19937_64& random, const Shape& shape) {
  std::exponential_distribution<double> size(1.0 / shape.meanSize);
  return static_cast<std::size_t>(size(random));
}

int Make(const std::string& root, const Shape& shape) {
  const std::vector<std::string> folders = Folders(root, shape);
  if (!MakeFolder(root)) return 1;
  for (const auto& folder : folders)
    if (!MakeFolder(folder)) return 1;
  std::mt19937_64 random(kSeed);
  unsigned long long total = 0;
  for (int number = 0; number < shape.files; ++number) {
    const std::string path = FilePath(folders, random, number);
    const std::size_t size = Size(random, shape);
    if (!WriteFile(path, random, size)) return 1;
    total += size;
  }
  const size_t madeFolders = shape.flat ? 0 : folders.size();
  std::printf("%d files, %zu folders, %llu bytes\n", shape.files, madeFolders, total);
  return 0;
}

int Change(const std::string& root, int residue, const Shape& shape) {
  // The placement draws again the same sequence `make` drew, so the numbers
  // find their folders without listing anything.
  const std::vector<std::string> folders = Folders(root, shape);
  std::mt19937_64 placement(kSeed);
  std::mt19937_64 content(kSeed + 1 + static_cast<unsigned>(residue));
  int changed = 0;
  for (int number = 0; number < shape.files; ++number) {
    const std::string path = FilePath(folders, placement, number);
    const std::size_t size = Size(placement, shape);
    placement.discard(size);
    if (number % 100 != residue) continue;
    if (!WriteFile(path, content, size + 1 + content() % 4096)) return 1;
    ++changed;
  }
  std::printf("%d files changed\n", changed);
  return 0;
}

// The shape the three words after the command name; false when they name none.
bool ReadShape(int argc, char** argv, int first, Shape& shape) {
  if (argc == first) return true;
  if (argc != first + 3) return false;
  shape.files = std::atoi(argv[first]);
  shape.meanSize = std::atof(argv[first + 1]);
  shape.flat = std::strcmp(argv[first + 2], "flat") == 0;
  return shape.files > 0 && shape.meanSize > 0 &&
         (shape.flat || std::strcmp(argv[first + 2], "spread") == 0);
}

}  // namespace

int main(int argc, char** argv) {
  Shape shape;
  if (argc >= 3 && std::strcmp(argv[1], "make") == 0 && ReadShape(argc, argv, 3, shape))
    return Make(argv[2], shape);
  if (argc >= 4 && std::strcmp(argv[1], "change") == 0 && ReadShape(argc, argv, 4, shape))
    return Change(argv[2], std::atoi(argv[3]), shape);
  std::fprintf(stderr,
               "usage: quelvar_sync_dataset make <folder> [<files> <mean size> spread|flat]\n"
               "       quelvar_sync_dataset change <folder> <residue 0-99> [<files> <mean size> "
               "spread|flat]\n");
  return 2;
}
