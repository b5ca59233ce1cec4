/*
 * Starts a POSIX thread with the given stack size and joins it before returning, which lets the
 * thread use the caller's `work` by address.
 */
#include "tests/support/ThreadWithStack.h"

#include <pthread.h>

namespace qv::test {

bool RunOnThreadWithStack(size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // A size below PTHREAD_STACK_MIN is refused here, and the work does not run.
  if (pthread_attr_setstacksize(&attributes, bytes) != 0) {
    pthread_attr_destroy(&attributes);
    return false;
  }
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  pthread_t thread;
  const int started =
      pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (started != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace qv::test
