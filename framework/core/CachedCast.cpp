#include "framework/core/CachedCast.h"

namespace qv::casts {

thread_local Answer* t_pAnswers = nullptr;

namespace {

thread_local bool t_bTableEnded = false;

// Frees the thread's table with the thread's end; a cast after that, from
// the end of another thread-local, goes uncached.
struct TableOwner {
  ~TableOwner() {
    delete[] t_pAnswers;
    t_pAnswers = nullptr;
    t_bTableEnded = true;
  }
};
thread_local TableOwner t_tableOwner;

}  // namespace

Answer* MakeThreadAnswers() {
  if (t_bTableEnded) return nullptr;
  static_cast<void>(&t_tableOwner);
  t_pAnswers = new Answer[kAnswers]();
  return t_pAnswers;
}

}  // namespace qv::casts
