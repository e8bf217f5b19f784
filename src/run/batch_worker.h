#pragma once

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "commands/file_work.h"
#include "commands/run_config.h"
#include "console/quiet_console.h"
#include "console/recording_console.h"
#include "platform/disk.h"
#include "platform/waiting_replacement.h"
#include "run/visit_batch.h"

/// Where a worker takes its batches from and gives back what it made of
/// them: the visits on workers (run/parallel_visits.h).
class BatchSource {
 public:
  /// The next batch to visit; null when the visits close.
  virtual VisitBatch* take_work() = 0;
  /// The batch is visited, its outcomes kept in it.
  virtual void finish_batch(VisitBatch& batch) = 0;
  /// Takes a file written in full by the visit in hand of the batch into
  /// files, to be put in place when the batch is told.
  virtual void take_written_file(const VisitBatch& batch,
                                 std::vector<WaitingReplacement>& files,
                                 WaitingReplacement&& file) = 0;
  /// Waits until the batch is the first not yet told, then writes out and
  /// forgets what it has said so far.
  virtual void write_through(const VisitBatch& batch,
                             RecordingConsole& output) = 0;
  /// The files not begun stay untouched: the run is ending, or its files
  /// are to be visited on the loop's thread from here on.
  virtual bool stops_visits() const = 0;
  /// Whether the run's visits write files, which wait to be put in place.
  virtual bool writes_files() const = 0;

 protected:
  BatchSource() = default;
  ~BatchSource() = default;
  BatchSource(const BatchSource&) = default;
  BatchSource& operator=(const BatchSource&) = default;
};

/// The record a worker's visits work in: a FileWork of its own, with its
/// own buffers, which it frees.
struct WorkerRecord final : FileWork {
  using FileWork::FileWork;
  ~WorkerRecord();
  WorkerRecord(const WorkerRecord&) = delete;
  WorkerRecord& operator=(const WorkerRecord&) = delete;
};

/// A thread with its own disk, console and record, visiting the batches it
/// is handed one at a time: each job of a batch through the one per-file
/// path (run/visit_file.h), its outcome kept in the batch with where its
/// output ends, so that the batch can be told in walk order.
class BatchWorker : public PutInPlaceTurn {
 public:
  /// The record starts from the run's configuration; what it says is kept
  /// in a console of the face given.
  BatchWorker(BatchSource& source, const RunConfig& config,
              const RecordingConsole::Face& face, std::unique_ptr<Disk> disk);
  ~BatchWorker() override { join(); }
  BatchWorker(const BatchWorker&) = delete;
  BatchWorker& operator=(const BatchWorker&) = delete;

  void hand_over(WaitingReplacement&& file) override {
    source_.take_written_file(*current_, waiting_, std::move(file));
  }

  /// False when the buffers could not be had.
  bool ready() const {
    return rs_->comment && rs_->folded_search_text && rs_->transfer_buffer;
  }
  void start() {
    thread_ = std::thread([this] { work(); });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void work();
  void visit_batch(VisitBatch& batch);
  /// Leaves nothing of a visit that ended the run on the disk, as the end
  /// of the program would: the file being made is given up, and the room
  /// it took with it.
  void give_up_open_files();

  BatchSource& source_;
  std::unique_ptr<Disk> disk_;
  RecordingConsole console_;
  QuietConsole quiet_;
  /// Held in place: the record is never deleted through a base.
  std::optional<WorkerRecord> rs_;
  VisitBatch* current_ = nullptr;
  /// The files the visit in hand has written, waiting to be put in place.
  std::vector<WaitingReplacement> waiting_;
  std::thread thread_;
};
