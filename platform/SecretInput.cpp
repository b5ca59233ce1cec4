#include "platform/SecretInput.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr size_t kLongestSecretLine = 4096;

}  // namespace

std::u16string ReadSecretLine(const char* prompt) {
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios silent = saved;
    silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::fprintf(stderr, "%s", prompt);
  }
  // A request holds a page, which no longer password fits into: the rest
  // of such a line is read but not kept.
  std::string line;
  for (int c = std::cin.get(); c != EOF && c != '\n'; c = std::cin.get())
    if (line.size() < kLongestSecretLine) line += static_cast<char>(c);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::u16string secret = Utf8ToUtf16(line);
  std::fill(line.begin(), line.end(), '\0');
  return secret;
}

}  // namespace qv
