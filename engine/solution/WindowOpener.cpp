#include "engine/solution/WindowOpener.h"

#include <utility>

namespace {

WindowOpener g_opener = nullptr;

}  // namespace

WindowOpener SetWindowOpener(WindowOpener opener) { return std::exchange(g_opener, opener); }

void CreateAndShowSpecifiedWindow(const CID& windowClassKey) {
  if (g_opener) g_opener(windowClassKey);
}
