#include "platform/PageEntry.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/AtomicFile.h"
#include "platform/Browser.h"
#include "platform/PrivateFiles.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

namespace qv {
namespace {

void ReplaceAll(std::string& word, std::string_view what, std::string_view with) {
  // The search goes on behind the inserted text, so an address that itself holds %u is not
  // expanded again, which would never end.
  for (size_t at = word.find(what); at != std::string::npos; at = word.find(what, at + with.size())) {
    word.replace(at, what.size(), with);
  }
}

bool HoldsPlacement(std::string_view word) {
  for (const std::string_view mark : {"%x", "%y", "%w", "%h"}) {
    if (word.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

std::string EscapedForAttribute(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '"') {
      escaped += "&quot;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::FILE* g_announcement = nullptr;

}  // namespace

void SetPageAnnouncementOutput(std::FILE* output) { g_announcement = output; }

std::vector<std::string> BrowserCommandWords(std::string_view commandTemplate, std::string_view address,
                                             const std::optional<PagePlacement>& placement) {
  std::vector<std::string> words;
  bool addressPlaced = false;
  size_t start = 0;
  while (start < commandTemplate.size()) {
    // The last word has no blank behind it: find then gives npos, and the minimum turns that into
    // the template's end.
    const size_t end = std::min(commandTemplate.find(' ', start), commandTemplate.size());
    std::string word(commandTemplate.substr(start, end - start));
    start = end + 1;
    if (word.empty()) continue;
    if (HoldsPlacement(word)) {
      if (!placement) continue;
      // Placement goes in before the address, so a %x inside the address stays as it is. With 800
      // by 600, "--size=%w,%h" becomes "--size=800,600".
      ReplaceAll(word, "%x", std::to_string(placement->x));
      ReplaceAll(word, "%y", std::to_string(placement->y));
      ReplaceAll(word, "%w", std::to_string(placement->width));
      ReplaceAll(word, "%h", std::to_string(placement->height));
    }
    if (word.find("%u") != std::string::npos) {
      ReplaceAll(word, "%u", address);
      addressPlaced = true;
    }
    words.push_back(std::move(word));
  }
  // A blank template gives no words at all, not the address as a program name.
  if (!addressPlaced && !words.empty()) words.emplace_back(address);
  return words;
}

HRESULT WritePageRedirectFile(std::string_view address, std::string& file) {
  std::string runtimeFolder;
  if (!AbsolutePathFromEnvironment("XDG_RUNTIME_DIR", runtimeFolder)) return E_FAIL;
  const std::string folder = runtimeFolder + "/quelvar";
  if (const HRESULT made = MakePrivateFolderWithParents(folder); made < 0) return made;
  // Each opening gets its own file, so a browser still reading the last one
  // is never handed the next.
  static std::atomic<unsigned> opened{0};
  file = folder + "/page-" + std::to_string(getpid()) + "-" + std::to_string(++opened) + ".htm";
  // Both uses stand inside double quotes, so a quote left as it is would end the attribute early.
  const std::string target = EscapedForAttribute(address);
  const std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                           "<meta name=\"referrer\" content=\"no-referrer\">"
                           "<meta http-equiv=\"refresh\" content=\"0;url=" + target + "\"></head>"
                           "<body><a href=\"" + target + "\">Open</a></body></html>";
  AtomicFile writer(file, 0600);
  if (!writer.Open() || !writer.Write(page.data(), page.size()) || !writer.Commit()) {
    return HResultFromWin32(writer.ErrorCode());
  }
  return S_OK;
}

HRESULT OpenPageInBrowser(std::string_view address, const std::optional<PagePlacement>& placement) {
  std::string file;
  if (const HRESULT written = WritePageRedirectFile(address, file); written < 0) return written;
  const char* command = std::getenv("QUELVAR_BROWSER");
  const bool ownCommand = command && *command;
  if (!ownCommand && g_announcement) {
    std::fprintf(g_announcement, "To see the window, open file://%s in a browser.\n", file.c_str());
    // Flushed at once, since a buffered line could stay unseen while the program waits for the
    // page.
    std::fflush(g_announcement);
    return S_OK;
  }
  const std::string commandTemplate = ownCommand ? command : "xdg-open %u";
  return StartBrowserProgram(BrowserCommandWords(commandTemplate, "file://" + file, placement));
}

HRESULT OpenAddressInPageBrowser(std::string_view address) {
  const std::string scheme = AsciiLower(address.substr(0, address.find(':')));
  if (!IsOpenableAddress(address) || (scheme != "http" && scheme != "https")) return E_INVALIDARG;
  const char* command = std::getenv("QUELVAR_BROWSER");
  // No placement is passed, so words such as "--size=%w,%h" drop out.
  if (command && *command) return StartBrowserProgram(BrowserCommandWords(command, address, std::nullopt));
  if (g_announcement) {
    std::fprintf(g_announcement, "To go on, open %.*s in a browser.\n", static_cast<int>(address.size()),
                 address.data());
    std::fflush(g_announcement);
    return S_OK;
  }
  return OpenAddress(address);
}

}  // namespace qv
