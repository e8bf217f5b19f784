#include "run/batch_handout.h"

#include <thread>

namespace {

/// How many times an idle worker looks for work before it sleeps.
constexpr int kLooksForWork = 64;

}  // namespace

void BatchHandout::hand(VisitBatch* batch) {
  waiting_.push_back(batch);
  waiting_count_.store(waiting_.size());
  // A sleeping worker is woken (which costs the loop more than handing the
  // batch over) only when the workers at work would leave batches waiting:
  // one that finishes takes the next batch without being woken.
  if (idle_ > 0 && (running_ < 2 || waiting_.size() > 1)) {
    work_waiting_.notify_one();
  }
}

VisitBatch* BatchHandout::take(std::mutex& mutex, const bool& closing,
                               const std::atomic<bool>& closing_flag) {
  // The loop hands over files a few microseconds apart: looked for a while
  // before sleeping, so that a worker seldom waits to be woken.
  for (int i = 0;
       i < kLooksForWork && waiting_count_.load() == 0 && !closing_flag.load();
       ++i) {
    std::this_thread::yield();
  }
  std::unique_lock lock(mutex);
  ++idle_;
  work_waiting_.wait(lock, [&] { return !waiting_.empty() || closing; });
  --idle_;
  if (waiting_.empty()) return nullptr;
  VisitBatch* batch = waiting_.front();
  waiting_.pop_front();
  waiting_count_.store(waiting_.size());
  ++running_;
  return batch;
}

void BatchHandout::wake_for_waiting() {
  if (!waiting_.empty() && idle_ > 0) work_waiting_.notify_one();
}

void BatchHandout::withdraw(bool cancelled) {
  if (cancelled) {
    for (VisitBatch* batch : waiting_) batch->done = batch->cancelled = true;
  }
  waiting_.clear();
  waiting_count_.store(0);
}
