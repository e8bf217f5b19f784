#include "run/batch_worker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "gif/gif_layout.h"
#include "platform/signal_cleanup.h"
#include "run/visit_file.h"

namespace {

/// Output a batch may keep before it waits to write straight through.
constexpr std::size_t kKeptOutputLimit = 256 * 1024;

}  // namespace

WorkerRecord::~WorkerRecord() {
  std::free(transfer_buffer);
  std::free(comment);
  std::free(folded_search_text);
}

BatchWorker::BatchWorker(BatchSource& source, const RunConfig& config,
                         const RecordingConsole::Face& face,
                         std::unique_ptr<Disk> disk)
    : source_(source),
      disk_(std::move(disk)),
      console_(face),
      quiet_(console_) {
  const RunSettings& settings = config.settings;
  Console& con = settings.quiet ? static_cast<Console&>(quiet_) : console_;
  rs_.emplace(con, *disk_);
  static_cast<RunSettings&>(*rs_) = settings;
  static_cast<RunNames&>(*rs_) = config.names;
  if (settings.quiet) rs_->result_console = &console_;
  rs_->comment = static_cast<char*>(std::malloc(kCommentBufferSize));
  rs_->folded_search_text = static_cast<char*>(std::malloc(kCommentBufferSize));
  rs_->transfer_buffer =
      static_cast<std::uint8_t*>(std::malloc(kByteBufferSize));
  disk_->set_write_settings({settings.sync, settings.preserve});
  disk_->set_put_in_place_turn(this);
  console_.on_growth_past(
      kKeptOutputLimit, [this] { source_.write_through(*current_, console_); });
}

void BatchWorker::work() {
  leave_outside_signals_to_other_threads();
  // A run that writes hands its written files, open, to other threads.
  if (!source_.writes_files()) disk_->keep_open_files_to_this_thread();
  while (VisitBatch* batch = source_.take_work()) {
    current_ = batch;
    visit_batch(*batch);
    source_.finish_batch(*batch);
  }
}

void BatchWorker::visit_batch(VisitBatch& batch) {
  FileWork& rs = *rs_;
  batch.outcomes.reserve(batch.jobs.size());
  rs.written = WrittenFiles();
  for (const FileJob& job : batch.jobs) {
    // The run is ending, or its files are to be visited on the loop's
    // thread from here on: the files not begun stay untouched.
    if (source_.stops_visits()) break;
    KeptOutcome kept;
    kept.outcome = visit_file(rs, job);
    kept.outcome.files_waiting = std::move(waiting_);
    waiting_.clear();
    const bool ended = kept.outcome.ended.has_value();
    if (ended) give_up_open_files();
    kept.output_end = console_.mark();
    // Each file's records apart, so that a file visited again leaves out
    // what its first visit wrote.
    kept.records_end = rs.written.record_count();
    batch.outcomes.push_back(std::move(kept));
    if (ended) {
      batch.ends_run = true;
      break;
    }
  }
  console_.hand_over_to(batch.output);
  if (!rs.written.empty()) batch.written = std::move(rs.written);
}

void BatchWorker::give_up_open_files() {
  FileWork& rs = *rs_;
  for (Handle* handle : {&rs.shandle, &rs.dhandle, &rs.thandle}) {
    if (*handle != -1) rs.disk.abandon(*handle);
    *handle = -1;
  }
  for (DiskProblem problem; rs.disk.take_problem(problem);) {
  }
}
