// Stands in for the launcher beside the extension module: records its
// arguments and then each descriptor it found open beyond 0 to 2 as "fd <n>",
// each followed by a zero byte, in the file $QUELVAR_STUB_RECORD names. The
// record appears complete under its name or not at all.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("QUELVAR_STUB_RECORD");
  if (!record) return 2;
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + '\0';
  DIR* descriptors = opendir("/proc/self/fd");
  if (!descriptors) return 1;
  while (const dirent* entry = readdir(descriptors)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::atoi(name.c_str()) == dirfd(descriptors)) continue;
    if (std::atoi(name.c_str()) > 2) text += "fd " + name + '\0';
  }
  closedir(descriptors);
  const std::string partial = std::string(record) + ".partial";
  FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return 1;
  std::fwrite(text.data(), 1, text.size(), out);
  if (std::fclose(out) != 0) return 1;
  return std::rename(partial.c_str(), record) == 0 ? 0 : 1;
}
