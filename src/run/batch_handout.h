#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "run/visit_batch.h"

/// The batches handed to the workers and not yet taken, in walk order, and
/// the workers waiting for one. Handing a batch over costs the loop little:
/// a sleeping worker is woken only when the workers at work would leave
/// batches waiting, since one that finishes takes the next without being
/// woken; and an idle worker looks for work a while before it sleeps, the
/// loop handing batches over a few microseconds apart.
///
/// Every member is called with the run's lock held, except take, which
/// takes it.
class BatchHandout {
 public:
  /// Hands the batch to the workers.
  void hand(VisitBatch* batch);
  /// A worker's next batch, taken under the lock of mutex; null once the
  /// visits close (closing, read under the lock; closing_flag without it).
  VisitBatch* take(std::mutex& mutex, const bool& closing,
                   const std::atomic<bool>& closing_flag);
  /// A worker finished the batch it took.
  void finished() { --running_; }
  /// Batches a worker has taken and not finished.
  int running() const { return running_; }
  /// The loop sleeps, handing over nothing: the batches waiting are for
  /// the idle workers to take now.
  void wake_for_waiting();
  /// No batch waiting is taken from here on; cancelled marks them done
  /// without a visit.
  void withdraw(bool cancelled);
  /// Wakes every worker waiting, to see the visits close.
  void wake_all() { work_waiting_.notify_all(); }

 private:
  std::deque<VisitBatch*> waiting_;
  /// waiting_.size(), for idle workers to look at without the lock.
  std::atomic<std::size_t> waiting_count_{0};
  int idle_ = 0;
  int running_ = 0;
  std::condition_variable work_waiting_;
};
