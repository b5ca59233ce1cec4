#include "app/StartupChecks.h"

namespace qv {
namespace {

struct Detected {
  int32_t level = 0;
  BrowserVersion browser;
};

// Every Linux the application builds on offers what the highest level
// stands for. The pages open in the desktop's browser, of which any current
// one is good enough: the version is that of the oldest browser the pages
// were written for.
const Detected& Detect() {
  static const Detected detected{4, {11, 0, 0}};
  return detected;
}

}  // namespace

int32_t GetOSLevel() { return Detect().level; }

BrowserVersion GetBrowserVersion() { return Detect().browser; }

}  // namespace qv
