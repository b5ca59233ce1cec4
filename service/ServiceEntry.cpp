#include "service/ServiceEntry.h"

#include <cstdio>

#include "service/ConsoleClient.h"
#include "service/ConsoleUsage.h"
#include "service/ServiceRun.h"

namespace qv {
namespace {

// The service words that have a usage line, in the banner's order.
constexpr const char* kServiceUsageWords[] = {"install", "delete", "start", "stop"};

}  // namespace

uint32_t ServiceEntry(std::span<const std::u16string> words) {
  // The service words come first; of them only "service" is built so far.
  if (!words.empty() && words[0] == u"service") return RunService();
  if (const auto result = ConsoleMain(words)) return *result;
  PrintBanner();
  return 0;
}

void PrintBanner() {
  std::printf("%s\n", "Command Line console\n");
  std::printf("%s\n", "Usage:\n\n");
  for (const auto word : ConsoleCommandWords()) PrintConsoleUsage(word);
  for (const char* word : kServiceUsageWords) PrintServiceUsage(word);
  std::fflush(stdout);
}

}  // namespace qv
