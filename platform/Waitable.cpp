/*
 * Waits on one object through a set holding only that object.
 */
#include "platform/Waitable.h"

#include "platform/WaitSet.h"

namespace qv {

bool Waitable::Wait(WaitTimeout timeout) {
  WaitSet one;
  one.Add(*this);
  return one.Wait(timeout).status == WaitStatus::kSignalled;
}

}  // namespace qv
