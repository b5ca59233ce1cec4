/*
 * Passes a window's class key to one replaceable opener function; without an opener, a request
 * does nothing.
 */
#include "engine/solution/SpecifiedWindow.h"

#include <utility>

namespace {

SpecifiedWindowOpener g_opener = nullptr;

}  // namespace

SpecifiedWindowOpener SetSpecifiedWindowOpener(SpecifiedWindowOpener opener) {
  return std::exchange(g_opener, opener);
}

void CreateAndShowSpecifiedWindow(const CID& windowClassKey) {
  if (g_opener) g_opener(windowClassKey);
}
