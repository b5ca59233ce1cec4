// brindlevane: the scheduler service and its console client.
#include <string>
#include <vector>

#include "platform/Text.h"
#include "service/ServiceEntry.h"

int main(int argc, char** argv) {
  // argv[0] is the program itself, however it was written.
  std::vector<std::u16string> words;
  for (int i = 1; i < argc; ++i) words.push_back(qv::Utf8ToUtf16(argv[i]));
  return static_cast<int>(qv::ServiceEntry(words));
}
