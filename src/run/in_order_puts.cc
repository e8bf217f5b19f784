#include "run/in_order_puts.h"

#include <atomic>
#include <optional>
#include <vector>

#include "platform/signal_cleanup.h"
#include "platform/waiting_replacement.h"

void InOrderPuts::put_ready(
    const std::deque<std::unique_ptr<VisitBatch>>& entries,
    std::unique_lock<std::mutex>& lock) {
  if (putting_) return;
  putting_ = true;
  for (;;) {
    if (held_ || stopped_ || closing_) break;
    VisitBatch* next = nullptr;
    for (const auto& entry : entries) {
      if (!entry->taken_to_put) {
        next = entry.get();
        break;
      }
    }
    if (next == nullptr || !next->done || next->cancelled) break;
    // Begun before the batch is taken: a signal's cleanup that begins
    // after this waits for its files, and one before keeps it from being
    // taken.
    std::optional<CleanupSignalsHeld> puts;
    if (!next->outcomes.empty()) puts.emplace();
    next->taken_to_put = true;
    if (next->ends_run) stopped_ = true;
    lock.unlock();
    bool failed = false;
    const std::size_t put = put_files_of(*next, failed);
    puts.reset();
    lock.lock();
    next->files_put = put;
    next->put_failed = failed;
    if (failed) held_ = true;
  }
  putting_ = false;
}

std::size_t InOrderPuts::put_files_of(VisitBatch& batch, bool& failed) {
  std::size_t put = batch.files_put;
  for (; put < batch.outcomes.size(); ++put) {
    std::atomic<const char*>& place = places_.of(batch.index, put);
    std::vector<WaitingReplacement>& files =
        batch.outcomes[put].outcome.files_waiting;
    bool all_put = true;
    for (WaitingReplacement& file : files) {
      KeptFile kept = KeptFile::kNone;
      if (!all_put || !put_replacement_in_place(file, kept)) {
        drop_replacement(file);
        all_put = false;
      }
    }
    // Out of the signal cleanup's list: the name is gone, or the file is.
    place.store(nullptr);
    if (!all_put) {
      failed = true;
      return put;
    }
  }
  failed = false;
  return put;
}

void InOrderPuts::drop_written_files(VisitBatch& batch) {
  for (KeptOutcome& kept : batch.outcomes) {
    for (WaitingReplacement& file : kept.outcome.files_waiting) {
      drop_replacement(file);
    }
    kept.outcome.files_waiting.clear();
  }
}
