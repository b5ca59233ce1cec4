#include "platform/Guid.h"

#include <pthread.h>
#include <sys/random.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qv {
namespace {

// Every object made gets an identifier, and asking the kernel for 16 random
// bytes each time cost a system call per object: each thread draws the
// kernel's random bytes for many identifiers at once. A forked child draws
// afresh, so it never repeats its parent's identifiers.
std::atomic<unsigned> gForkGeneration{0};

void OnFork() { gForkGeneration.fetch_add(1, std::memory_order_relaxed); }

struct RandomStock {
  static constexpr size_t kGuids = 256;
  uint8_t bytes[kGuids * 16];
  size_t used = kGuids;
  unsigned generation = 0;

  bool Take(uint8_t* guid) {
    const unsigned current = gForkGeneration.load(std::memory_order_relaxed);
    if (used == kGuids || generation != current) {
      if (!Fill()) return false;
      generation = current;
    }
    std::memcpy(guid, bytes + used * 16, 16);
    ++used;
    return true;
  }

  bool Fill() {
    static const bool registered = pthread_atfork(nullptr, nullptr, OnFork) == 0;
    if (!registered) return false;
    for (size_t got = 0; got < sizeof bytes;) {
      const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    used = 0;
    return true;
  }
};

}  // namespace

std::array<uint8_t, 16> NewGuid() {
  // On the heap: the library's thread-local block stays small enough for the
  // static block the launcher's late load can still get (framework/core/Func.h).
  thread_local std::unique_ptr<RandomStock> stock;
  if (!stock) stock = std::make_unique<RandomStock>();
  std::array<uint8_t, 16> guid;
  if (stock->Take(guid.data())) {
    // A version 4 (random) identifier of the standard variant, as the
    // library's random generator makes them.
    guid[6] = static_cast<uint8_t>((guid[6] & 0x0F) | 0x40);
    guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);
    return guid;
  }
  uuid_t generated;
  uuid_generate(generated);
  std::memcpy(guid.data(), generated, guid.size());
  return guid;
}

uint64_t NewRandomWord() {
  const std::array<uint8_t, 16> guid = NewGuid();
  uint64_t word;
  std::memcpy(&word, guid.data(), sizeof word);
  return word;
}

std::string NewGuidDigits() {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08" PRIX64, NewRandomWord() >> 32);
  return digits;
}

}  // namespace qv
