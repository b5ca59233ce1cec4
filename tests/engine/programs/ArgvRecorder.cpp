// Records the arguments it was started with: the first names the record
// file, the others are written to it, each followed by a zero byte. The
// record appears complete under its name or not at all.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string record = argv[1];
  const std::string partial = record + ".partial";
  FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return 1;
  for (int i = 2; i < argc; ++i) {
    std::fputs(argv[i], out);
    std::fputc('\0', out);
  }
  if (std::fclose(out) != 0) return 1;
  return std::rename(partial.c_str(), record.c_str()) == 0 ? 0 : 1;
}
