#include "run/in_order_puts.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "platform/signal_cleanup.h"
#include "platform/waiting_replacement.h"

std::size_t InOrderPuts::most_files_waiting() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 512;
  return std::max<std::size_t>(
      static_cast<std::size_t>(limit.rlim_cur) / 2 / kDescriptorsOfWaitingFile,
      1);
}

InOrderPuts::InOrderPuts(std::size_t batches, std::size_t files_in_batch,
                         const bool& closing, std::size_t durable_files,
                         bool let_go_beside)
    : places_(batches, files_in_batch, durable_files), closing_(closing) {
  if (durable_files != 0) {
    group_.emplace(places_.extra(), durable_files, DurablePuts::kMostBytes,
                   let_go_beside);
  }
}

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
    // (A group's files are held so one by one, as they are taken.)
    std::optional<CleanupSignalsHeld> puts;
    if (!next->outcomes.empty() && !group_) puts.emplace();
    next->taken_to_put = true;
    if (next->ends_run) stopped_ = true;
    const std::size_t put_before = next->files_put;
    lock.unlock();
    bool failed = false;
    std::size_t put = 0;
    if (group_) {
      take_into_group(*next);
      put = next->outcomes.size();
    } else {
      put = put_files_of(*next, failed);
    }
    puts.reset();
    lock.lock();
    note_groups_put();
    if (!group_) keep_put_files(*next, put_before, put);
    next->files_put = put;
    next->put_failed = failed;
    if (group_) next->durable_group = group_number_;
    if (failed) held_ = true;
  }
  putting_ = false;
  putting_ended_.notify_all();
}

void InOrderPuts::keep_put_files(VisitBatch& batch, std::size_t begin,
                                 std::size_t end) {
  for (std::size_t file = begin; file < end; ++file) {
    std::vector<WaitingReplacement>& files =
        batch.outcomes[file].outcome.files_waiting;
    for (WaitingReplacement& put : files) put_files_.push_back(std::move(put));
    files.clear();
  }
}

void InOrderPuts::take_put_files(std::vector<WaitingReplacement>& files) {
  if (files.empty()) {
    files.swap(put_files_);
    return;
  }
  for (WaitingReplacement& put : put_files_) files.push_back(std::move(put));
  put_files_.clear();
}

InOrderPuts::~InOrderPuts() {
  for (WaitingReplacement& put : put_files_) let_go_of_replacement(put);
}

void InOrderPuts::take_into_group(VisitBatch& batch) {
  for (std::size_t file = batch.files_put; file < batch.outcomes.size();
       ++file) {
    std::vector<WaitingReplacement>& files =
        batch.outcomes[file].outcome.files_waiting;
    std::atomic<const char*>& place = places_.of(batch.index, file);
    for (WaitingReplacement& written : files) {
      if (group_->full()) put_group_unlocked();
      // Its group place shows it to the signal cleanup, and its batch
      // place (which names the file moved) is emptied, in one section.
      const CleanupSignalsHeld held;
      group_->take(std::move(written));
      place.store(nullptr);
    }
    files.clear();
    place.store(nullptr);
  }
  if (group_->full()) put_group_unlocked();
}

void InOrderPuts::put_group_unlocked() {
  group_->put_in_place(group_failures_);
  ++groups_put_unnoted_;
}

void InOrderPuts::note_groups_put() {
  groups_in_place_ += groups_put_unnoted_;
  group_number_ += groups_put_unnoted_;
  groups_put_unnoted_ = 0;
  for (FileFailure& failure : group_failures_) {
    failures_.push_back(std::move(failure));
  }
  group_failures_.clear();
}

void InOrderPuts::put_group(std::unique_lock<std::mutex>& lock) {
  if (!group_) return;
  putting_ended_.wait(lock, [this] { return !putting_; });
  if (group_->empty()) {
    // Nothing waits: the group being filled counts as put all the same.
    groups_in_place_ = group_number_++;
    return;
  }
  putting_ = true;
  lock.unlock();
  put_group_unlocked();
  lock.lock();
  note_groups_put();
  putting_ = false;
  putting_ended_.notify_all();
}

void InOrderPuts::take_failures(std::vector<FileFailure>& failures) {
  for (FileFailure& failure : failures_) failures.push_back(std::move(failure));
  failures_.clear();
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
