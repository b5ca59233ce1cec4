/*
 * Chooses what the program does from its first word. The table of service words is searched first,
 * then the console commands get the words, and the banner is printed only when neither takes them.
 * The table also feeds the banner, so a new row is both runnable and, with hasUsage set, listed.
 */
#include "service/ServiceEntry.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "service/ConsoleClient.h"
#include "service/ConsoleUsage.h"
#include "service/ServiceControl.h"
#include "service/ServicePaths.h"
#include "service/ServiceRun.h"

namespace qv {
namespace {

using Words = std::span<const std::u16string>;

struct ServiceCommand {
  const char* word;
  bool hasUsage;
  // Gets the words after the command's own; a plain function pointer, so the lambdas in the table
  // cannot capture anything.
  uint32_t (*handler)(Words arguments);
};

// Matched in this order, exactly as written.
constexpr ServiceCommand kServiceCommands[] = {
    {"service", false, [](Words) { return RunService(); }},
    {"install", true, [](Words) { return InstallService(); }},
    {"delete", true, [](Words) { return DeleteService(); }},
    {"start", true, [](Words) { return StartService(SteadyControlClock()); }},
    {"stop", true, [](Words) { return StopService(SteadyControlClock()); }},
    {"upgrade", false,
     [](Words arguments) {
       // The running copy is the source and the program of the fixed name in the same folder is
       // the target.
       return UpgradeService(arguments, SteadyControlClock(), GetModulePath(),
                             GetModuleFolder() + kUpgradedProgramName);
     }},
    {"post_upgrade", false,
     [](Words arguments) { return PostUpgradeService(arguments, SteadyControlClock()); }},
};

// A handler's own 1 is its result; only a word of no table prints the banner.
const ServiceCommand* FindServiceCommand(Words words) {
  if (words.empty()) return nullptr;
  // Lengths are compared first: std::equal runs for the length of the typed word and would
  // otherwise read past a shorter command.
  for (const ServiceCommand& command : kServiceCommands)
    if (words[0].size() == std::char_traits<char>::length(command.word) &&
        std::equal(words[0].begin(), words[0].end(), command.word))
      return &command;
  return nullptr;
}

}  // namespace

uint32_t ServiceEntry(std::span<const std::u16string> words) {
  // A match means there is at least one word, which subspan(1) relies on.
  if (const ServiceCommand* command = FindServiceCommand(words))
    return command->handler(words.subspan(1));
  // Tests whether a result exists, not its value, so a console command that returns 0 still ends
  // here without the banner.
  if (const auto result = ConsoleMain(words)) return *result;
  PrintBanner();
  return 0;
}

void PrintBanner() {
  std::printf("%s\n", "Command Line console\n");
  std::printf("%s\n", "Usage:\n\n");
  for (const auto word : ConsoleCommandWords()) PrintConsoleUsage(word);
  // "service", "upgrade" and "post_upgrade" have no usage and stay out of the banner.
  for (const ServiceCommand& command : kServiceCommands)
    if (command.hasUsage) PrintServiceUsage(command.word);
  std::fflush(stdout);
}

}  // namespace qv
