#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/file_job.h"
#include "console/recording_console.h"
#include "console/routed_console.h"
#include "platform/disk.h"
#include "platform/waiting_replacement.h"
#include "run/batch_handout.h"
#include "run/batch_worker.h"
#include "run/in_order_puts.h"
#include "run/visit_batch.h"
#include "run/visits.h"
#include "run/watched_names.h"
#include "run/worker_setup.h"

struct RunState;

/// The visits of a run's files handed to worker threads, with everything a
/// person or a script sees kept as a run on one thread gives it: each file's
/// messages, results and records are kept while it is visited and written
/// out in the order of the walk, as soon as the files before it are done;
/// what the walk itself says between files waits its turn the same way;
/// files are put in place in walk order, and none after a file that ended
/// the run (a full disk) is.
///
/// Files a worker writes wait, written in full and without a name, until
/// the batches before theirs are done; they are then put in place by one
/// thread at a time, in walk order, so that any stop (kill -9 included)
/// leaves the first files of the walk in place and the rest untouched.
///
/// Under --sync the files are put in place in groups of many batches, each
/// brought to the disk first (run/durable_puts.h); the rest is as above.
///
/// Memory stays bounded: at most four batches a worker are out at once (two
/// in a run that writes), and a batch whose output grows large waits until
/// the files before it are told, then writes straight through.
///
/// Its parts are rooms of their own, each with one job: handing out batches
/// to the workers (BatchHandout, run/batch_handout.h); the workers, which
/// visit each job of a batch through the one per-file path and keep its
/// outcome (BatchWorker, run/batch_worker.h); putting written files in
/// place in walk order, with the waiting places the signal cleanup reads
/// (InOrderPuts, run/in_order_puts.h, and WaitingPlaces); watching the
/// names an in-place run is writing (WatchedNames, run/watched_names.h).
/// The batch they pass between them is a VisitBatch (run/visit_batch.h).
/// What stays here is the loop's side of the Visits interface and the
/// telling of output and outcomes in walk order.
class ParallelVisits : public Visits, private BatchSource {
 public:
  /// Starts workers for rs's run; rs.con must be routed, so that what the
  /// loop says between files can be kept in order.
  ParallelVisits(RunState& rs, RoutedConsole& routed, int workers,
                 const DiskMaker& make_disk);
  /// Waits for the files begun; what was done before the end is told and
  /// put in place unless a file ended the run; files after stay untouched.
  ~ParallelVisits() override;
  ParallelVisits(const ParallelVisits&) = delete;
  ParallelVisits& operator=(const ParallelVisits&) = delete;

  /// Whether this run's files can be visited side by side with the same
  /// outcome as one at a time: the commands that only read, and in-place
  /// replacement, where every file writes its own name only.
  static bool suits(const RunSettings& rs);

  /// Called with each name the loop is about to look at: when it may be a
  /// file that a visit still out writes (the same file under another name,
  /// a link), the visits out are waited for first, so that the loop sees
  /// the run's own output as a run on one thread does; a file the run has
  /// written is then visited on the loop's thread, with the run's record of
  /// what it wrote.
  void before_looking_at(std::string_view name) override;
  /// By the identity before_looking_at took of name when it was the name it
  /// saw last, so that the loop need not look again.
  bool written_by_run(const std::string& name) override;
  /// Whether the run's workers write files, so that the loop tells them
  /// each name it is about to look at (before_looking_at).
  bool watches_names() const override { return watches_names_; }
  /// Hands the job to a worker (or visits it here, when before_looking_at
  /// found that it must be), its outcome added to the run's when it is
  /// told.
  void visit(FileJob&& job) override;
  /// The workers' disks list a walk's directories ahead of it.
  const DiskMaker* lists_ahead_with() const override { return &make_disk_; }
  /// Waits for every visit and tells it; a visit that ended the run ends it
  /// here, by the same exception, once the files before it are told.
  void finish() override;

 private:
  using Batch = VisitBatch;

  /// Hands the batch being filled to the workers.
  void send_batch(std::unique_lock<std::mutex>& lock);
  /// Keeps what the loop has said since the last file as one more entry.
  void keep_loop_output(std::unique_lock<std::mutex>& lock);
  /// The same, when the file just added to the batch being filled comes
  /// after it: that file goes into the next batch.
  void keep_loop_output_before_last_file(std::unique_lock<std::mutex>& lock);
  /// Tells, in order, every entry at the front that is done. Called with
  /// lock held, on the loop's thread.
  void tell_finished(std::unique_lock<std::mutex>& lock);
  /// Writes out what the batch said and adds its outcome to the run's.
  void tell(Batch& batch);
  /// The same for its files not told before end.
  void tell_files(Batch& batch, std::size_t end);
  /// Where the output of a file of the batch begins.
  static std::size_t start_of_output(const Batch& batch, std::size_t file);
  /// Done, and its files in place (or visited again when told).
  static bool is_tellable(const Batch& batch);
  /// Visits a file of the batch again here when it could not be put in
  /// place, what its visit said having taken for granted that it would be;
  /// or when it ran out of room.
  void visit_again_here(Batch& batch, std::size_t file);
  /// A file that ended the run (a full disk) may have run out of the room
  /// that the files written beside it took: the workers stop, the files
  /// written after it are given up, and it and every file after it are
  /// visited here, one at a time, as a run on one thread would.
  void visit_alone_from(Batch& ended);
  /// Waits until no batch is out, telling each.
  void wait_for_all(std::unique_lock<std::mutex>& lock);
  /// Waits until at most most batches are out, telling each that is done.
  void wait_until_out_at_most(std::size_t most,
                              std::unique_lock<std::mutex>& lock);
  /// A batch record, from those told already where there is one.
  std::unique_ptr<Batch> new_batch();
  /// --sync: puts the files waiting for the disk in place, tells what could
  /// not be, and counts their files out no more.
  void put_durable_group(std::unique_lock<std::mutex>& lock);
  /// Counts out no more the files of batches told whose group is in place.
  void take_back_identities_in_place();
  /// Tells, as the loop's own words, what the groups put in place could not
  /// put.
  void tell_group_failures();

  /// The workers' side (BatchSource).
  Batch* take_work() override;
  void finish_batch(Batch& batch) override;
  void take_written_file(const Batch& batch,
                         std::vector<WaitingReplacement>& files,
                         WaitingReplacement&& file) override;
  void write_through(const Batch& batch, RecordingConsole& output) override;
  bool stops_visits() const override {
    return closing_flag_.load() || halted_flag_.load();
  }
  bool writes_files() const override { return watches_names_; }

  RunState& rs_;
  RoutedConsole& routed_;
  const DiskMaker& make_disk_;
  RecordingConsole loop_output_;
  /// What the loop says goes into loop_output_ while workers visit files.
  std::optional<OutputAside> loop_route_;
  std::size_t worker_count_;
  std::mutex mutex_;
  /// Held around every write to the real console, after mutex_ when both
  /// are.
  std::mutex output_mutex_;
  std::condition_variable batch_done_;
  std::condition_variable front_moved_;
  /// Batches and loop output not yet told, in walk order.
  std::deque<std::unique_ptr<Batch>> entries_;
  /// Batches not yet taken by a worker.
  BatchHandout handout_;
  /// The files gathered for the next batch (loop's thread only), and when
  /// its first came.
  std::unique_ptr<Batch> filling_;
  std::chrono::steady_clock::time_point filling_since_;
  std::size_t batches_out_ = 0;
  /// The most batches out at once.
  std::size_t most_out_ = 0;
  /// The loop sleeps until telling leaves at most loop_waits_for_ out.
  bool loop_waits_ = false;
  std::size_t loop_waits_for_ = 0;
  /// Files are visited on the loop's thread only (visit_alone_from).
  bool halted_ = false;
  std::atomic<bool> halted_flag_{false};
  std::size_t files_sent_ = 0;
  std::size_t next_index_ = 0;
  /// A file ended the run: nothing after it is told or put in place.
  bool run_ended_ = false;
  bool closing_ = false;
  /// closing_, for workers between two files of a batch without the lock.
  std::atomic<bool> closing_flag_{false};
  /// Workers asleep on front_moved_.
  int sleepers_ = 0;
  /// The loop is telling the batch it took from the front.
  bool telling_ = false;
  /// The next file is visited on the loop's thread (before_looking_at).
  bool visit_here_ = false;
  /// In-place runs: what the workers write, and the name before_looking_at
  /// saw last.
  bool watches_names_ = false;
  WatchedNames watched_;
  /// The files written, put in place in walk order; made once the size of
  /// the window is known.
  std::optional<InOrderPuts> puts_;
  /// --sync: the files written wait for the disk in groups (DurablePuts);
  /// a batch is told once its files are in a group, its files counted out
  /// (held here, with its group) until the group is in place.
  bool durable_ = false;
  std::deque<std::pair<std::size_t, std::vector<FileIdentity>>>
      identities_held_;
  /// The most files a batch takes.
  std::size_t most_files_in_batch_ = 1;
  std::vector<std::unique_ptr<Batch>> spare_batches_;
  std::vector<std::unique_ptr<BatchWorker>> workers_;
};
