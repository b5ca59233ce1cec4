// Copies whose temporaries are made durable together. A copy writes its
// temporary without a flush and leaves the rest (rename over the final name,
// the answer to its caller) to the batch; the batch flushes every temporary
// it holds at once, so their disk commits are shared, and only then renames
// them, oldest first. A kill at any moment still finds under each final name
// either the old file or the whole new one.
//
// One group may be flushed ahead, on a thread the batch keeps for its life,
// while the next is written; its copies are still finished on the batch's own
// thread, in order, before any copy deferred after them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Com.h"

namespace qv {

// A copy's temporary still open from its writing, with its file system and
// size: a batch flushes it through the descriptor and then closes it.
struct OpenTemporary {
  int descriptor = -1;
  dev_t device = 0;
  uint64_t size = 0;
};

// What a copy left to the batch answers at once; its real answer comes later.
constexpr HRESULT kLeftToDurableBatch = 0x00040D01;

class DurableBatch {
 public:
  // Does what is left of one copy once its temporary is flushed; answers the
  // copy's result. Told the flush's failure, it removes the temporary.
  using Finish = std::function<HRESULT(HRESULT flushed)>;
  // Takes the copy's result, after its finish.
  using Report = std::function<void(HRESULT)>;

  // Copies that start a flush of their own. While one group is flushed the
  // next may grow up to the largest group, so that a slow disk makes groups
  // larger instead of keeping the writer waiting; a worker handed twice the
  // largest group keeps both going.
  static constexpr size_t kGroupSize = 32;
  static constexpr size_t kLargestGroup = 4 * kGroupSize;

  DurableBatch();
  DurableBatch(const DurableBatch&) = delete;
  DurableBatch& operator=(const DurableBatch&) = delete;
  ~DurableBatch();

  // The batch the worker offers the body running on this thread; null when none.
  static DurableBatch* OnThisThread();
  // The batch, when the body aimed it at `taker`: a storage that another one
  // wraps is never handed an answer its wrapper would not understand.
  static DurableBatch* OfferedTo(const void* taker);
  // Offers the batch to the body of this thread for the scope's length.
  class Offer {
   public:
    explicit Offer(DurableBatch& batch);
    ~Offer();
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;

   private:
    DurableBatch* previous_;
  };
  // Names the one object of a body that may take the offered batch.
  class Aim {
   public:
    explicit Aim(const void* taker);
    ~Aim();
    Aim(const Aim&) = delete;
    Aim& operator=(const Aim&) = delete;

   private:
    const void* previous_;
  };

  // A copy's temporary, its final name, and what is left to do; without an
  // open file, or beyond the descriptors the process may keep open for
  // flushes, the temporary is opened again by its name to be flushed.
  void Defer(std::string temporary, std::string finalName, Finish finish, OpenTemporary open = {});
  // The caller of the latest deferred copy takes its result this way.
  void ReportLast(Report report);
  // A final name the batch has not yet given its content, in the group
  // flushed ahead or in the one being written.
  bool Holds(const std::string& finalName) const;
  // Marks the end of one body of work: what it deferred is settled with the
  // next completion.
  void EndOfBody();
  // Deferred copies since the last completion or flush ahead.
  size_t Deferred() const { return deferred_; }
  // Everything since then, copies and ends of bodies.
  bool HasSteps() const { return !steps_.empty(); }
  // Hands what was deferred to a flush of its own, so that the next copies
  // are written meanwhile; a group still in flight is finished first, so at
  // most one group flushes while another is written. `flushed` is called on
  // the flushing thread once the group is durable.
  void FlushAhead(std::function<void()> flushed);
  // A group is in flight, and its flush is done.
  bool FlushingAhead() const { return ahead_ != nullptr; }
  bool AheadFlushed() const;
  // Waits for the group in flight, then finishes and reports its copies.
  void FinishAhead();
  // Finishes the group in flight, then flushes the rest together and
  // finishes and reports each copy in the order deferred.
  void Complete();
  // Bodies whose deferred copies are all finished since the last call.
  size_t TakeSettledBodies();

 private:
  struct Step {
    std::string temporary;
    std::string finalName;
    Finish finish;  // empty for the end of a body
    Report report;
    OpenTemporary open;  // closed once flushed
  };
  // A group whose flush runs on the flusher, which reads its steps and
  // writes only its answers.
  struct Ahead {
    std::vector<Step> steps;
    std::vector<HRESULT> flushed;
    std::atomic<bool> done{false};
  };
  class Flusher;

  // Takes the steps since the last completion.
  std::vector<Step> TakeSteps();
  // Flushes the copies' temporaries and closes those open; an answer each.
  static std::vector<HRESULT> FlushCopies(const std::vector<Step>& steps);
  // Finishes and reports the steps in order, each copy with its flush answer.
  void Settle(std::vector<Step>& steps, const std::vector<HRESULT>& flushed);

  std::vector<Step> steps_;
  std::unique_ptr<Ahead> ahead_;
  std::unique_ptr<Flusher> flusher_;  // started with the first group sent ahead
  size_t deferred_ = 0;
  size_t settledBodies_ = 0;
};

}  // namespace qv
