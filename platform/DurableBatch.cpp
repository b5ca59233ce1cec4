#include "platform/DurableBatch.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/FileCopy.h"

namespace qv {
namespace {

thread_local DurableBatch* t_offered = nullptr;
thread_local const void* t_aim = nullptr;

// Flushes in flight together share the file system's journal commits; more
// threads than this gain little.
constexpr size_t kFlushThreads = 8;

// Flushes every named file, several at once; each answer in its place.
std::vector<HRESULT> FlushAll(const std::vector<const std::string*>& files) {
  std::vector<HRESULT> results(files.size(), S_OK);
  const size_t threads = std::min(kFlushThreads, files.size());
  const auto flushShare = [&](size_t first) {
    for (size_t i = first; i < files.size(); i += threads) results[i] = FlushFileAt(*files[i]);
  };
  if (threads <= 1) {
    if (!files.empty()) flushShare(0);
    return results;
  }
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(flushShare, t);
  } catch (const std::system_error&) {
    // Fewer helpers than asked: the shares of the missing ones are done here.
    for (size_t t = helpers.size() + 1; t < threads; ++t) flushShare(t);
  }
  flushShare(0);
  for (std::thread& helper : helpers) helper.join();
  return results;
}

}  // namespace

DurableBatch::~DurableBatch() { Complete(); }

DurableBatch* DurableBatch::OnThisThread() { return t_offered; }

DurableBatch* DurableBatch::OfferedTo(const void* taker) {
  return taker && taker == t_aim ? t_offered : nullptr;
}

DurableBatch::Offer::Offer(DurableBatch& batch) : previous_(t_offered) { t_offered = &batch; }
DurableBatch::Offer::~Offer() { t_offered = previous_; }

DurableBatch::Aim::Aim(const void* taker) : previous_(t_aim) { t_aim = taker; }
DurableBatch::Aim::~Aim() { t_aim = previous_; }

void DurableBatch::Defer(std::string temporary, std::string finalName, Finish finish) {
  steps_.push_back({std::move(temporary), std::move(finalName), std::move(finish), {}});
  ++deferred_;
}

void DurableBatch::ReportLast(Report report) {
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    if (!step->finish) break;  // the latest copy belongs to an ended body
    step->report = std::move(report);
    return;
  }
  report(E_FAIL);
}

bool DurableBatch::Holds(const std::string& finalName) const {
  return std::any_of(steps_.begin(), steps_.end(),
                     [&](const Step& step) { return step.finish && step.finalName == finalName; });
}

void DurableBatch::EndOfBody() { steps_.push_back({}); }

void DurableBatch::Complete() {
  if (steps_.empty()) return;
  std::vector<Step> steps;
  steps.swap(steps_);
  deferred_ = 0;
  std::vector<const std::string*> files;
  for (const Step& step : steps)
    if (step.finish) files.push_back(&step.temporary);
  const std::vector<HRESULT> flushed = FlushAll(files);
  size_t next = 0;
  for (Step& step : steps) {
    if (!step.finish) {
      ++settledBodies_;
      continue;
    }
    const HRESULT result = step.finish(flushed[next++]);
    if (step.report) step.report(result);
  }
}

size_t DurableBatch::TakeSettledBodies() { return std::exchange(settledBodies_, 0); }

}  // namespace qv
