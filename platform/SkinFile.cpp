/*
 * Turns a requested path into an open descriptor in two stages: a check of the text, segment by
 * segment, then a lookup that the kernel confines to the skin folder. The text check alone could
 * not notice links, which is why both are needed.
 */
#include "platform/SkinFile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Text.h"

namespace qv {
namespace {

bool IsSafeSegment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  for (const char c : segment) {
    // Unsigned, because bytes of UTF-8 names from 0x80 up could be negative as char and would then
    // count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') return false;
  }
  return true;
}

struct ContentType {
  std::string_view extension;
  const char* type;
};

constexpr ContentType kContentTypes[] = {
    {".htm", "text/html; charset=utf-8"},  {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},         {".png", "image/png"},
    {".gif", "image/gif"},                 {".jpg", "image/jpeg"},
    {".svg", "image/svg+xml"},             {".ico", "image/x-icon"},
};

}  // namespace

// "css/a.css" is checked as "css" and "a.css". A leading, doubled or trailing slash yields an
// empty segment and is refused.
bool IsSkinRelativePath(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view segment =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!IsSafeSegment(segment)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

int OpenSkinFile(const std::string& skinFolder, std::string_view relativePath) {
  if (!IsSkinRelativePath(relativePath)) return -1;
  const int folder = open(skinFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  // The kernel resolves the path inside the folder: a link may point within
  // the skin, never above or beside it.
  open_how how{};
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type check below could
  // turn it away.
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string relative(relativePath);
  int fd;
  do {
    fd = static_cast<int>(syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how));
  } while (fd < 0 && errno == EAGAIN);
  close(folder);
  if (fd < 0) return -1;
  struct stat info {};
  // The type is asked of the descriptor, not the path, so the file checked is the file returned.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

const char* SkinContentType(std::string_view relativePath) {
  const std::string lower = AsciiLower(relativePath);
  for (const ContentType& entry : kContentTypes) {
    // The table must stay in lower case: "Page.HTML" is compared as "page.html", which does not
    // end in ".htm" and so goes on to the ".html" row.
    if (lower.ends_with(entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}

}  // namespace qv
