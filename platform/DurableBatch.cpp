#include "platform/DurableBatch.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/FileCopy.h"
#include "platform/LongPaths.h"

namespace qv {
namespace {

thread_local DurableBatch* t_offered = nullptr;
thread_local const void* t_aim = nullptr;

// Flushes in flight together share the file system's journal commits: a
// whole group goes at once, each on a thread that only waits for the disk
// (the caller takes one). The helpers are started once and kept: a batch of a
// few small files would otherwise spend more on starting threads than on
// waiting for the disk.
class FlushHelpers {
 public:
  // Never destroyed: its threads wait for work until the process ends.
  static FlushHelpers& Instance() {
    static FlushHelpers* helpers = new FlushHelpers();
    return *helpers;
  }

  // Runs work(i) for every i below count, on the helpers and on the calling
  // thread, which does everything itself where no helper could start (as in a
  // forked child).
  void ForEach(size_t count, const std::function<void(size_t)>& work) {
    const std::lock_guard use(use_);
    std::call_once(started_, [this] { Start(); });
    {
      const std::lock_guard lock(lock_);
      work_ = &work;
      next_ = 0;
      count_ = count;
    }
    wake_.notify_all();
    for (size_t index; Claim(index);) {
      work(index);
      Release();
    }
    std::unique_lock lock(lock_);
    idle_.wait(lock, [this] { return busy_ == 0; });
    work_ = nullptr;
    count_ = 0;
  }

 private:
  static constexpr size_t kHelpers = DurableBatch::kGroupSize - 1;

  void Start() {
    try {
      for (size_t i = 0; i < kHelpers; ++i) std::thread([this] { Serve(); }).detach();
    } catch (const std::system_error&) {
      // Fewer helpers: the calling thread does their share.
    }
  }
  bool Claim(size_t& index) {
    const std::lock_guard lock(lock_);
    if (next_ >= count_) return false;
    index = next_++;
    ++busy_;
    return true;
  }
  void Release() {
    const std::lock_guard lock(lock_);
    if (--busy_ == 0) idle_.notify_all();
  }
  void Serve() {
    for (;;) {
      size_t index;
      const std::function<void(size_t)>* work;
      {
        std::unique_lock lock(lock_);
        wake_.wait(lock, [this] { return next_ < count_; });
        index = next_++;
        ++busy_;
        work = work_;
      }
      (*work)(index);
      Release();
    }
  }

  std::mutex use_;  // one batch at a time
  std::once_flag started_;
  std::mutex lock_;
  std::condition_variable wake_, idle_;
  const std::function<void(size_t)>* work_ = nullptr;  // under lock_
  size_t next_ = 0, count_ = 0, busy_ = 0;             // under lock_
};

// A temporary to flush: by its name, or through its descriptor while open.
struct FileToFlush {
  const std::string* path;
  OpenTemporary open;

  bool IsOpen() const { return open.descriptor >= 0; }
  HRESULT Flush() const {
    return IsOpen() ? FlushOpenFile(open.descriptor, open.size) : FlushFileAt(*path);
  }
  HRESULT WrittenOut() const {
    return IsOpen() ? WrittenOutOpenFile(open.descriptor, open.size) : WrittenOutAt(*path);
  }
};

// The files' places in the batch by the file system they are on; a link or a
// file that cannot be looked at is left to a flush of its own.
struct SystemGroups {
  std::vector<std::pair<dev_t, std::vector<size_t>>> bySystem;
  std::vector<size_t> alone;
};

SystemGroups GroupBySystem(const std::vector<FileToFlush>& files) {
  SystemGroups groups;
  for (size_t index = 0; index < files.size(); ++index) {
    struct stat entry {};
    if (files[index].IsOpen()) {
      entry.st_dev = files[index].open.device;
    } else if (longpath::Lstat(*files[index].path, entry) != 0 || !S_ISREG(entry.st_mode)) {
      groups.alone.push_back(index);
      continue;
    }
    auto group = std::find_if(groups.bySystem.begin(), groups.bySystem.end(),
                              [&](const auto& known) { return known.first == entry.st_dev; });
    if (group == groups.bySystem.end())
      group = groups.bySystem.insert(group, {entry.st_dev, {}});
    group->second.push_back(index);
  }
  return groups;
}

// Flushes every file; each answer in its place. Files that share a file
// system share one flush of it, then each is asked for its own write-out;
// the others are flushed one by one, several at once.
std::vector<HRESULT> FlushAll(const std::vector<FileToFlush>& files) {
  std::vector<HRESULT> results(files.size(), S_OK);
  SystemGroups groups = GroupBySystem(files);
  for (const auto& [system, members] : groups.bySystem) {
    if (members.size() < 2 || Failed(FlushFileSystemOf(*files[members.front()].path))) {
      groups.alone.insert(groups.alone.end(), members.begin(), members.end());
      continue;
    }
    for (const size_t index : members) results[index] = files[index].WrittenOut();
  }
  const std::vector<size_t>& alone = groups.alone;
  if (alone.size() == 1) {
    results[alone[0]] = files[alone[0]].Flush();
  } else if (!alone.empty()) {
    FlushHelpers::Instance().ForEach(
        alone.size(), [&](size_t nth) { results[alone[nth]] = files[alone[nth]].Flush(); });
  }
  return results;
}

// The temporaries the batches of the process keep open for their flushes:
// a few hundred at most, whatever the limit of open files, so that the
// workers of several jobs leave the process enough descriptors.
std::atomic<size_t> g_openTemporaries{0};

size_t OpenTemporariesAllowed() {
  static const size_t allowed = [] {
    struct rlimit limit {};
    const rlim_t open = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 0;
    return static_cast<size_t>(std::min<rlim_t>(open / 4, 256));
  }();
  return allowed;
}

bool MayStayOpen() {
  for (size_t open = g_openTemporaries.load(); open < OpenTemporariesAllowed();)
    if (g_openTemporaries.compare_exchange_weak(open, open + 1)) return true;
  return false;
}

void CloseOpenTemporary(int descriptor) {
  close(descriptor);
  g_openTemporaries.fetch_sub(1);
}

}  // namespace

// The one thread that flushes a batch's groups sent ahead, one group at a
// time: a run sends thousands of groups, and a thread started for each costs
// more than a small group's flush.
class DurableBatch::Flusher {
 public:
  // False when no thread could start.
  bool Start() {
    try {
      thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  ~Flusher() {
    {
      const std::lock_guard lock(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Runs the work on the flusher; one at a time, so the caller waits first.
  void Send(std::function<void()> work) {
    {
      const std::lock_guard lock(lock_);
      work_ = std::move(work);
    }
    changed_.notify_all();
  }
  // Waits until the work sent last has run.
  void Wait() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return !work_ && !busy_; });
  }

 private:
  void Serve() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [this] { return stop_ || work_; });
        if (!work_) return;
        work = std::exchange(work_, nullptr);
        busy_ = true;
      }
      work();
      {
        const std::lock_guard lock(lock_);
        busy_ = false;
      }
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> work_;  // under lock_
  bool busy_ = false;           // under lock_
  bool stop_ = false;           // under lock_
  std::thread thread_;
};

DurableBatch::DurableBatch() = default;

DurableBatch::~DurableBatch() { Complete(); }

DurableBatch* DurableBatch::OnThisThread() { return t_offered; }

DurableBatch* DurableBatch::OfferedTo(const void* taker) {
  return taker && taker == t_aim ? t_offered : nullptr;
}

DurableBatch::Offer::Offer(DurableBatch& batch) : previous_(t_offered) { t_offered = &batch; }
DurableBatch::Offer::~Offer() { t_offered = previous_; }

DurableBatch::Aim::Aim(const void* taker) : previous_(t_aim) { t_aim = taker; }
DurableBatch::Aim::~Aim() { t_aim = previous_; }

void DurableBatch::Defer(std::string temporary, std::string finalName, Finish finish,
                         OpenTemporary open) {
  if (open.descriptor >= 0 && !MayStayOpen()) {
    close(open.descriptor);
    open = {};
  }
  steps_.push_back({std::move(temporary), std::move(finalName), std::move(finish), {}, open});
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
  const auto owes = [&](const std::vector<Step>& steps) {
    return std::any_of(steps.begin(), steps.end(), [&](const Step& step) {
      return step.finish && step.finalName == finalName;
    });
  };
  return owes(steps_) || (ahead_ && owes(ahead_->steps));
}

void DurableBatch::EndOfBody() { steps_.push_back({}); }

std::vector<DurableBatch::Step> DurableBatch::TakeSteps() {
  deferred_ = 0;
  return std::exchange(steps_, {});
}

std::vector<HRESULT> DurableBatch::FlushCopies(const std::vector<Step>& steps) {
  std::vector<FileToFlush> files;
  for (const Step& step : steps)
    if (step.finish) files.push_back({&step.temporary, step.open});
  std::vector<HRESULT> results = FlushAll(files);
  for (const FileToFlush& file : files)
    if (file.IsOpen()) CloseOpenTemporary(file.open.descriptor);
  return results;
}

void DurableBatch::Settle(std::vector<Step>& steps, const std::vector<HRESULT>& flushed) {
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

void DurableBatch::FlushAhead(std::function<void()> flushed) {
  if (deferred_ == 0) return Complete();  // only ends of bodies: nothing to wait for
  FinishAhead();
  auto ahead = std::make_unique<Ahead>();
  ahead->steps = TakeSteps();
  auto flush = [group = ahead.get(), flushed = std::move(flushed)] {
    group->flushed = FlushCopies(group->steps);
    group->done.store(true, std::memory_order_release);
    flushed();
  };
  if (!flusher_) {
    auto started = std::make_unique<Flusher>();
    if (started->Start()) flusher_ = std::move(started);
  }
  if (flusher_)
    flusher_->Send(std::move(flush));
  else
    flush();  // no thread to spare: the group is flushed before the next is written
  ahead_ = std::move(ahead);
}

bool DurableBatch::AheadFlushed() const {
  return ahead_ && ahead_->done.load(std::memory_order_acquire);
}

void DurableBatch::FinishAhead() {
  if (!ahead_) return;
  const std::unique_ptr<Ahead> ahead = std::move(ahead_);
  if (flusher_) flusher_->Wait();
  Settle(ahead->steps, ahead->flushed);
}

void DurableBatch::Complete() {
  FinishAhead();
  if (steps_.empty()) return;
  std::vector<Step> steps = TakeSteps();
  Settle(steps, FlushCopies(steps));
}

size_t DurableBatch::TakeSettledBodies() { return std::exchange(settledBodies_, 0); }

}  // namespace qv
