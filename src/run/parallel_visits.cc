#include "run/parallel_visits.h"

#include <malloc.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/routed_console.h"
#include "run/disk_problems.h"
#include "run/durable_puts.h"
#include "run/run_progress.h"
#include "run/run_state.h"
#include "run/visit_file.h"

namespace {

/// The heaps the workers' allocations share.
constexpr int kHeapsForWorkers = 2;
/// The most files in one batch: enough that handing a batch over costs
/// little beside visiting its files, few enough that a pipe into head
/// stops the run soon.
constexpr std::size_t kMostFilesInBatch = 64;
/// The same in a run that writes, where each file a batch wrote waits,
/// open, until its turn to be put in place.
constexpr std::size_t kMostFilesWrittenInBatch = 16;

RecordingConsole::Face face_of(Console& con) {
  return {con.errors_on_screen(), con.rows(), con.columns()};
}

}  // namespace

bool ParallelVisits::suits(const RunSettings& rs) {
  if (rs.stdin_source || rs.stdout_dest) return false;
  switch (rs.command) {
    case Command::kFind:
    case Command::kInfo:
      return true;
    case Command::kCreate:
      return rs.in_place;
    default:
      return false;
  }
}

ParallelVisits::ParallelVisits(RunState& rs, RoutedConsole& routed, int workers,
                               const DiskMaker& make_disk)
    : rs_(rs),
      routed_(routed),
      make_disk_(make_disk),
      loop_output_(face_of(rs.con)),
      worker_count_(static_cast<std::size_t>(workers)),
      watches_names_(rs.command == Command::kCreate),
      durable_(watches_names_ && rs.sync) {
  const RunConfig config = rs.config();
  // Each thread would otherwise get a heap of its own, a few hundred KiB a
  // worker of an in-place run, whose files are held at two places at once;
  // two shared heaps keep its workers from waiting on each other all the
  // same. (The scans allocate more a file, and gain from a heap each.)
  if (watches_names_) mallopt(M_ARENA_MAX, kHeapsForWorkers);
  for (int i = 0; i < workers; ++i) {
    workers_.push_back(
        std::make_unique<BatchWorker>(static_cast<BatchSource&>(*this), config,
                                      face_of(rs.con), make_disk()));
    if (!workers_.back()->ready()) {
      workers_.pop_back();
      break;
    }
  }
  worker_count_ = std::max<std::size_t>(workers_.size(), 1);
  most_out_ = 4 * worker_count_;
  most_files_in_batch_ = kMostFilesInBatch;
  std::size_t group_files = 0;
  if (watches_names_) {
    // Every file written waits open until its turn: the batches out (one
    // more than the window at most), and under --sync the group waiting
    // for the disk, hold no more than the descriptors allow.
    std::size_t waiting = InOrderPuts::most_files_waiting();
    most_out_ = 2 * worker_count_;
    if (durable_) {
      // The batches take what full ones need, half at most; the group the
      // rest, so that a run of small files takes few flushes.
      const std::size_t for_batches =
          std::min(waiting / 2, (most_out_ + 1) * kMostFilesWrittenInBatch);
      group_files = std::clamp<std::size_t>(waiting - for_batches, 1,
                                            DurablePuts::kMostFiles);
      waiting = std::max<std::size_t>(for_batches, 1);
    }
    most_files_in_batch_ = std::clamp<std::size_t>(waiting / (most_out_ + 1), 1,
                                                   kMostFilesWrittenInBatch);
  }
  // One place a file of a batch that may be out (each writes one file at
  // most).
  puts_.emplace(2 * most_out_ + 2, most_files_in_batch_, closing_, group_files,
                worker_count_ > 1);
  if (watches_names_) puts_->places().show_to_cleanup();
  for (auto& worker : workers_) worker->start();
  loop_route_.emplace(routed_, &loop_output_);
  routed_.set_inner_lock(&output_mutex_);
}

ParallelVisits::~ParallelVisits() {
  std::unique_lock lock(mutex_);
  // An end with every file told (one visited here ended the run) still
  // tells what the loop said; any other end tells nothing more.
  const bool all_told = batches_out_ == 0 && !run_ended_;
  filling_.reset();
  handout_.withdraw(true);
  closing_ = true;
  closing_flag_.store(true);
  lock.unlock();
  handout_.wake_all();
  front_moved_.notify_all();
  for (auto& worker : workers_) worker->join();
  lock.lock();
  // The files told wait for the disk no more than the run: they are put in
  // place, as a run on one thread puts its batch at any end.
  if (durable_) {
    try {
      put_durable_group(lock);
    } catch (...) {
    }
  }
  if (all_told) {
    try {
      keep_loop_output(lock);
      tell_finished(lock);
    } catch (...) {
    }
  }
  // Files written after the end stay where they are not seen: the old
  // files keep their names.
  puts_->places().hide_from_cleanup();
  for (auto& entry : entries_) InOrderPuts::drop_written_files(*entry);
  loop_route_.reset();
  routed_.set_inner_lock(nullptr);
}

void ParallelVisits::before_looking_at(std::string_view name) {
  visit_here_ = false;
  if (!watches_names_) return;
  watched_.look_at(rs_.disk, name);
  std::unique_lock lock(mutex_);
  // The same file as one out, or the file one out has put in its place.
  if (watched_.looked_at_is_out()) {
    wait_for_all(lock);
    // The file under the name may be the one a visit put there meanwhile.
    watched_.look_again(rs_.disk);
  }
  // A file the run has written is looked at with all the run knows of it:
  // here, once every file before it is done.
  if (!rs_.written.source_of(name, watched_.looked_at_identity())) return;
  wait_for_all(lock);
  visit_here_ = true;
}

bool ParallelVisits::written_by_run(const std::string& name) {
  if (watches_names_) {
    if (const auto* identity = watched_.identity_of(name)) {
      return identity->has_value() && rs_.written.holds_identity(**identity);
    }
  }
  return rs_.written.holds_file(rs_.disk, name);
}

void ParallelVisits::visit(FileJob&& job) {
  if (watches_names_ && !watched_.saw_last(job.name())) {
    before_looking_at(job.name());
  }
  if (visit_here_ || halted_) {
    visit_here_ = false;
    watched_.forget_name();
    rs_.add_outcome(visit_file(rs_, job));
    // Its file is in place, and on the disk, before any the workers write
    // after it.
    if (durable_ && !halted_) finish_disk_writes(rs_);
    return;
  }
  // The batch being filled is the loop's alone: the lock is taken only to
  // hand it over, or where the loop has said something to keep in order.
  if (!filling_) filling_ = new_batch();
  filling_->jobs.push_back(std::move(job));
  std::unique_lock lock(mutex_, std::defer_lock);
  if (loop_output_.size() != 0 || watches_names_) lock.lock();
  // What the loop said since the last file comes before this one.
  if (loop_output_.size() != 0) keep_loop_output_before_last_file(lock);
  if (watches_names_) watched_.send_out_looked_at(filling_->identities);
  ++files_sent_;
  // Batches grow with the run, so that a short run spreads over every
  // worker and a long one hands over few batches. When no batch is out the
  // workers are idle: the batch goes early, once it holds an eighth of its
  // files or has waited a millisecond for names that come slowly; a loop
  // that cannot keep up with the workers then still hands over whole
  // batches, rather than a file (and a worker woken) at a time.
  const std::size_t wanted = std::clamp<std::size_t>(
      files_sent_ / (2 * worker_count_), 1, most_files_in_batch_);
  const std::size_t size = filling_->jobs.size();
  if (size == 1) filling_since_ = std::chrono::steady_clock::now();
  if (size < wanted &&
      (batches_out_ != 0 || (size < std::max<std::size_t>(wanted / 8, 1) &&
                             std::chrono::steady_clock::now() - filling_since_ <
                                 std::chrono::milliseconds(1)))) {
    return;
  }
  if (!lock.owns_lock()) lock.lock();
  send_batch(lock);
  // A full window waits until half of it is told, so that the loop wakes
  // once for many files.
  if (batches_out_ >= most_out_) {
    wait_until_out_at_most(most_out_ / 2, lock);
  } else {
    tell_finished(lock);
  }
}

void ParallelVisits::keep_loop_output_before_last_file(
    std::unique_lock<std::mutex>& lock) {
  FileJob last = std::move(filling_->jobs.back());
  filling_->jobs.pop_back();
  keep_loop_output(lock);
  if (!filling_) filling_ = new_batch();
  filling_->jobs.push_back(std::move(last));
}

void ParallelVisits::wait_until_out_at_most(
    std::size_t most, std::unique_lock<std::mutex>& lock) {
  tell_finished(lock);
  while (batches_out_ > most) {
    // The loop hands over nothing while it sleeps: the batches waiting are
    // for the idle workers to take now.
    handout_.wake_for_waiting();
    loop_waits_for_ = most;
    loop_waits_ = true;
    batch_done_.wait(lock);
    loop_waits_ = false;
    tell_finished(lock);
  }
}

void ParallelVisits::finish() {
  std::unique_lock lock(mutex_);
  keep_loop_output(lock);
  wait_for_all(lock);
  // What the last group could not put is told before the run's end.
  if (durable_) {
    keep_loop_output(lock);
    tell_finished(lock);
  }
}

void ParallelVisits::send_batch(std::unique_lock<std::mutex>&) {
  if (!filling_ || filling_->jobs.empty()) return;
  filling_->index = next_index_++;
  Batch* batch = filling_.get();
  entries_.push_back(std::move(filling_));
  ++batches_out_;
  handout_.hand(batch);
}

void ParallelVisits::keep_loop_output(std::unique_lock<std::mutex>& lock) {
  send_batch(lock);
  if (loop_output_.size() == 0) return;
  std::unique_ptr<Batch> entry = new_batch();
  entry->is_batch = false;
  entry->done = entry->taken_to_put = true;
  loop_output_.hand_over_to(entry->output);
  entries_.push_back(std::move(entry));
}

void ParallelVisits::wait_for_all(std::unique_lock<std::mutex>& lock) {
  send_batch(lock);
  wait_until_out_at_most(0, lock);
  // Every file before is in place, as the loop is about to look.
  if (durable_) put_durable_group(lock);
}

void ParallelVisits::put_durable_group(std::unique_lock<std::mutex>& lock) {
  puts_->put_group(lock);
  take_back_identities_in_place();
  tell_group_failures();
}

void ParallelVisits::take_back_identities_in_place() {
  while (!identities_held_.empty() &&
         identities_held_.front().first <= puts_->groups_in_place()) {
    watched_.take_back(identities_held_.front().second);
    identities_held_.pop_front();
  }
}

void ParallelVisits::tell_group_failures() {
  std::vector<FileFailure> failures;
  puts_->take_failures(failures);
  for (const FileFailure& failure : failures) {
    rs_.report_file_problem(failure.name, failure.reason());
    if (failure.lost()) {
      rs_.mark_failed();
    } else {
      rs_.mark_warned();
    }
  }
}

void ParallelVisits::tell_finished(std::unique_lock<std::mutex>& lock) {
  if (durable_) {
    take_back_identities_in_place();
    tell_group_failures();
  }
  while (!entries_.empty() && is_tellable(*entries_.front())) {
    std::unique_ptr<Batch> front = std::move(entries_.front());
    entries_.pop_front();
    if (front->is_batch) {
      --batches_out_;
      if (durable_ && front->durable_group > puts_->groups_in_place()) {
        // Its files wait for the disk: they are out until in place.
        identities_held_.emplace_back(front->durable_group,
                                      std::move(front->identities));
        front->identities.clear();
      } else {
        watched_.take_back(front->identities);
      }
    }
    // A file of the batch visited again here is put in place before any
    // taken after it: this thread puts the batch's files meanwhile.
    const bool puts_here = front->put_failed;
    // Told without the lock: the workers go on meanwhile, but none writes
    // straight through before this one is told.
    telling_ = true;
    lock.unlock();
    try {
      tell(*front);
    } catch (...) {
      // The run ends: what the batch's later files wrote stays unseen.
      InOrderPuts::drop_written_files(*front);
      lock.lock();
      telling_ = false;
      throw;
    }
    lock.lock();
    telling_ = false;
    if (sleepers_ > 0) front_moved_.notify_all();
    spare_batches_.push_back(std::move(front));
    if (puts_here) {
      puts_->release();
      puts_->put_ready(entries_, lock);
    }
  }
}

bool ParallelVisits::is_tellable(const Batch& batch) {
  return batch.done && !batch.cancelled && (batch.put() || batch.put_failed);
}

void ParallelVisits::tell(Batch& batch) {
  if (!batch.is_batch) {
    std::lock_guard output_lock(output_mutex_);
    batch.output.replay(routed_.inner());
    return;
  }
  // The file that ended the run is told on its own, below.
  const std::size_t ending =
      batch.ends_run ? batch.outcomes.size() - 1 : batch.outcomes.size();
  for (;;) {
    tell_files(batch, std::min(batch.files_put, ending));
    if (!batch.put_failed) break;
    // What its visit said took for granted that its file would be put in
    // place: it is visited again here, then the files after it are put.
    visit_again_here(batch, batch.files_put);
    batch.files_told = ++batch.files_put;
    bool failed = false;
    batch.files_put = puts_->put_files_of(batch, failed);
    batch.put_failed = failed;
  }
  if (!batch.ends_run) return;
  if (watches_names_) {
    // The files written beside it may have taken the room it ran out of.
    visit_alone_from(batch);
    return;
  }
  const KeptOutcome& last = batch.outcomes.back();
  {
    std::lock_guard output_lock(output_mutex_);
    batch.output.replay(routed_.inner(), start_of_output(batch, ending),
                        last.output_end);
  }
  rs_.store_cursor();
  // Nothing after this file is told: the run ends here.
  run_ended_ = true;
  rs_.add_outcome(last.outcome);
}

std::size_t ParallelVisits::start_of_output(const Batch& batch,
                                            std::size_t file) {
  return file == 0 ? 0 : batch.outcomes[file - 1].output_end;
}

void ParallelVisits::tell_files(Batch& batch, std::size_t end) {
  const std::size_t begin = batch.files_told;
  if (end <= begin) return;
  {
    std::lock_guard output_lock(output_mutex_);
    batch.output.replay(routed_.inner(), start_of_output(batch, begin),
                        batch.outcomes[end - 1].output_end);
  }
  // The next placed message goes below what was told (the cursor is read
  // through the route, under the lock of the real console).
  rs_.store_cursor();
  for (std::size_t i = begin; i < end; ++i) {
    KeptOutcome& kept = batch.outcomes[i];
    rs_.add_outcome(kept.outcome);
    const std::size_t records_begin =
        i == 0 ? 0 : batch.outcomes[i - 1].records_end;
    if (kept.records_end > records_begin) {
      rs_.written.add_records_of(batch.written, records_begin,
                                 kept.records_end);
    }
    // Files the loop put in place itself (those of a batch whose file
    // could not be put) are closed here; the workers close theirs.
    for (WaitingReplacement& file : kept.outcome.files_waiting) {
      let_go_of_replacement(file);
    }
    kept.outcome.files_waiting.clear();
  }
  batch.files_told = end;
  if (rs_.progress_line == nullptr) return;
  // The line names each file told.
  const OutputAside straight_out(routed_, nullptr);
  for (std::size_t i = begin; i < end; ++i) {
    const FileProgress progress(rs_.progress_line, batch.jobs[i].shown_name);
  }
}

void ParallelVisits::visit_alone_from(Batch& ended) {
  std::unique_lock lock(mutex_);
  // The workers stop after the file in hand; none begins another.
  halted_ = true;
  halted_flag_.store(true);
  handout_.withdraw(false);
  while (handout_.running() > 0) batch_done_.wait(lock);
  // The files before it wait for the disk: they go first.
  if (durable_) put_durable_group(lock);
  // What the files after it wrote waits to be put in place: it is given up,
  // and its room with it, since they are visited again.
  puts_->places().clear();
  for (auto& entry : entries_) InOrderPuts::drop_written_files(*entry);
  std::deque<std::unique_ptr<Batch>> rest = std::move(entries_);
  entries_.clear();
  batches_out_ = 0;
  lock.unlock();
  // From here on the files are visited on this thread, one at a time, as a
  // run on one thread visits them: the one that ended the run first.
  const std::size_t ending = ended.outcomes.size() - 1;
  for (std::size_t i = ending; i < ended.jobs.size(); ++i) {
    visit_again_here(ended, i);
  }
  for (auto& entry : rest) {
    if (entry->is_batch) {
      for (std::size_t i = 0; i < entry->jobs.size(); ++i) {
        visit_again_here(*entry, i);
      }
    } else {
      std::lock_guard output_lock(output_mutex_);
      entry->output.replay(routed_.inner());
    }
  }
  {
    std::lock_guard output_lock(output_mutex_);
    loop_output_.replay(routed_.inner());
    loop_output_.clear();
  }
  // The loop's thread visits every file from here on: what it says goes out
  // at once.
  loop_route_.reset();
}

void ParallelVisits::visit_again_here(Batch& batch, std::size_t file) {
  RecordingConsole output(face_of(rs_.con));
  FileOutcome outcome;
  {
    // Kept while the file is visited, then told under the lock of the real
    // console; the route ends with the visit, before what it leads to.
    const OutputAside kept(routed_, &output);
    outcome = visit_file(rs_, batch.jobs[file]);
  }
  {
    std::lock_guard output_lock(output_mutex_);
    output.replay(routed_.inner());
  }
  rs_.store_cursor();
  if (outcome.ended) run_ended_ = true;
  rs_.add_outcome(outcome);
}

std::unique_ptr<ParallelVisits::Batch> ParallelVisits::new_batch() {
  if (spare_batches_.empty()) return std::make_unique<Batch>(face_of(rs_.con));
  std::unique_ptr<Batch> batch = std::move(spare_batches_.back());
  spare_batches_.pop_back();
  batch->reset();
  return batch;
}

ParallelVisits::Batch* ParallelVisits::take_work() {
  return handout_.take(mutex_, closing_, closing_flag_);
}

void ParallelVisits::finish_batch(Batch& batch) {
  bool wake_loop = false;
  std::vector<WaitingReplacement> put_files;
  if (durable_) {
    for (const KeptOutcome& kept : batch.outcomes) {
      for (const WaitingReplacement& file : kept.outcome.files_waiting) {
        DurablePuts::start_writing_out(file);
      }
    }
  }
  {
    std::unique_lock lock(mutex_);
    batch.done = true;
    handout_.finished();
    if (halted_) {
      batch_done_.notify_all();
      return;
    }
    // The loop waits for this batch before it takes a new file as a
    // source, as it does for the old one.
    for (const KeptOutcome& kept : batch.outcomes) {
      for (const WaitingReplacement& file : kept.outcome.files_waiting) {
        watched_.send_out(file.new_file, batch.identities);
      }
    }
    puts_->put_ready(entries_, lock);
    puts_->take_put_files(put_files);
    if (loop_waits_) {
      // The loop is woken when telling what is done would leave no more
      // batches out than it waits for.
      std::size_t tellable = 0;
      bool needs_loop = false;
      for (const auto& entry : entries_) {
        if (!is_tellable(*entry)) break;
        if (entry->is_batch) ++tellable;
        // Nothing after a batch that ended the run or whose file was not
        // put in place moves on until the loop has told it.
        needs_loop = needs_loop || entry->ends_run || entry->put_failed;
      }
      // A worker waiting to write straight through waits for the front to
      // be told: the loop tells it at once.
      wake_loop = batches_out_ - tellable <= loop_waits_for_ ||
                  (tellable > 0 && (sleepers_ > 0 || needs_loop));
    }
  }
  if (wake_loop) batch_done_.notify_one();
  // Closed by the worker, after the loop is woken: the loop tells files
  // and walks on meanwhile.
  for (WaitingReplacement& file : put_files) let_go_of_replacement(file);
}

void ParallelVisits::take_written_file(const Batch& batch,
                                       std::vector<WaitingReplacement>& files,
                                       WaitingReplacement&& file) {
  // The batch is its worker's alone until it is done; the signal cleanup
  // learns of the file through the batch's place in the waiting list, that
  // of the file being visited, whose outcome is not kept yet.
  const std::size_t current = batch.outcomes.size();
  files.push_back(std::move(file));
  puts_->places()
      .of(batch.index, current)
      .store(files.front().temp_path.c_str());
}

void ParallelVisits::write_through(const Batch& batch,
                                   RecordingConsole& output) {
  // A file waiting to be put in place may yet be visited again, which
  // would tell its output anew: a run that writes keeps what it says.
  if (watches_names_) return;
  std::unique_lock lock(mutex_);
  ++sleepers_;
  // The loop may be asleep with what is before this batch done: it is woken
  // to tell that.
  if (loop_waits_) batch_done_.notify_one();
  front_moved_.wait(lock, [&] {
    return closing_ ||
           (!telling_ && !entries_.empty() && entries_.front().get() == &batch);
  });
  --sleepers_;
  if (closing_) {
    output.clear();
    return;
  }
  std::lock_guard output_lock(output_mutex_);
  output.write_out(routed_.inner());
}
