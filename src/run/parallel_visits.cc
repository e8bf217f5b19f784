#include "run/parallel_visits.h"

#include <cstdlib>
#include <utility>

#include "base/program_exit.h"
#include "console/quiet_console.h"
#include "console/routed_console.h"
#include "platform/signal_cleanup.h"
#include "run/file_loop.h"
#include "run/run_progress.h"
#include "run/run_state.h"

namespace {

/// Output a visit may keep before it waits to write straight through.
constexpr std::size_t kKeptOutputLimit = 256 * 1024;

RecordingConsole::Face face_of(Console& con) {
  return {con.errors_on_screen(), con.rows(), con.columns()};
}

}  // namespace

/// One file handed to a worker, or (is_visit false) what the loop said
/// between two files.
struct ParallelVisits::Visit {
  explicit Visit(const RecordingConsole::Face& face) : output(face) {}
  bool is_visit = true;
  std::size_t index = 0;
  RunNames names;
  FileWalk walk;
  /// The file's identity and resolved path, watched while it is out.
  std::optional<FileIdentity> identity;
  std::string resolved_path;
  RecordingConsole output;
  bool taken = false;
  bool done = false;
  /// Some of what it said is on the real console already (write_through).
  bool wrote_through = false;
  /// Never begun: the run ended before a worker took it.
  bool cancelled = false;
  /// The outcome, added to the run's when the visit is told.
  bool failed = false;
  bool warned = false;
  std::int32_t found = 0;
  WrittenFiles written;
  /// The status of the exception that ended the run in this visit, with the
  /// names as the visit left them (the quiet run names the file written).
  std::optional<int> ended_with;
  RunNames names_at_end;

  /// Makes a visit told already ready for another file.
  void reset() {
    is_visit = true;
    identity.reset();
    resolved_path.clear();
    forget_outcome();
  }
  /// Forgets what a visit did and said, to be made again.
  void forget_outcome() {
    output.clear();
    taken = done = wrote_through = cancelled = failed = warned = false;
    found = 0;
    written = WrittenFiles();
    ended_with.reset();
  }
};

/// A thread with its own disk, console and run record, visiting the files
/// it is handed one at a time.
class ParallelVisits::Worker {
 public:
  Worker(ParallelVisits& pool, const RunState& rs, std::unique_ptr<Disk> disk)
      : pool_(pool),
        disk_(std::move(disk)),
        console_(face_of(rs.con)),
        quiet_(console_) {
    Console& con = rs.quiet ? static_cast<Console&>(quiet_) : console_;
    rs_ = std::make_unique<RunState>(con, *disk_);
    static_cast<RunSettings&>(*rs_) = rs;
    if (rs.quiet) rs_->result_console = &console_;
    rs_->comment = static_cast<char*>(std::malloc(kCommentBufferSize));
    rs_->folded_search_text =
        static_cast<char*>(std::malloc(kCommentBufferSize));
    rs_->transfer_buffer =
        static_cast<std::uint8_t*>(std::malloc(kByteBufferSize));
    disk_->set_write_settings({rs.sync, rs.preserve});
    disk_->set_put_in_place_gate(
        [this] { return pool_.wait_for_turn(current_->index); });
    console_.on_growth_past(
        kKeptOutputLimit, [this] { pool_.write_through(*current_, console_); });
  }
  ~Worker() { join(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  /// False when the buffers could not be had.
  bool ready() const { return rs_->transfer_buffer != nullptr; }
  void start() {
    thread_ = std::thread([this] { work(); });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void work() {
    leave_outside_signals_to_other_threads();
    while (Visit* visit = pool_.take_work()) {
      current_ = visit;
      visit_one(*visit);
      pool_.finish_visit(*visit);
    }
  }

  /// A visit that ended the run may have run out of room that the visits
  /// beside it took: it is made again alone, once the visits before it are
  /// done, so that it ends the run only where a run on one thread would.
  void visit_one(Visit& visit) {
    attempt(visit);
    if (!visit.ended_with || !pool_.begin_alone(visit)) return;
    attempt(visit);
    pool_.end_alone();
  }

  /// Leaves nothing of a visit that ended the run on the disk, as the end
  /// of the program would: its files are closed (a file being made is
  /// given up, and its room with it) and its problems dropped.
  void give_up_open_files() {
    RunState& rs = *rs_;
    for (Handle* handle : {&rs.shandle, &rs.dhandle, &rs.thandle}) {
      if (*handle != -1) rs.disk.abandon(*handle);
      *handle = -1;
    }
    for (DiskProblem problem; rs.disk.take_problem(problem);) {
    }
  }

  void attempt(Visit& visit) {
    RunState& rs = *rs_;
    static_cast<RunNames&>(rs) = visit.names;
    static_cast<FileWalk&>(rs) = visit.walk;
    rs.some_file_failed = rs.some_file_warned = false;
    rs.written = WrittenFiles();
    try {
      visit_file(rs);
    } catch (const ProgramExit& exit) {
      visit.ended_with = exit.status;
      visit.names_at_end = rs;
      give_up_open_files();
    }
    console_.hand_over_to(visit.output);
    visit.failed = rs.some_file_failed;
    visit.warned = rs.some_file_warned;
    visit.found = rs.foundcount - visit.walk.foundcount;
    visit.written = std::move(rs.written);
  }

  ParallelVisits& pool_;
  std::unique_ptr<Disk> disk_;
  RecordingConsole console_;
  QuietConsole quiet_;
  std::unique_ptr<RunState> rs_;
  Visit* current_ = nullptr;
  std::thread thread_;
};

bool ParallelVisits::suits(const RunState& rs) {
  if (rs.stdin_source || rs.stdout_dest || rs.sync) return false;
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
      loop_output_(face_of(rs.con)),
      max_visits_out_(2 * static_cast<std::size_t>(workers)),
      watches_names_(rs.command == Command::kCreate) {
  for (int i = 0; i < workers; ++i) {
    workers_.push_back(std::make_unique<Worker>(*this, rs, make_disk()));
    if (!workers_.back()->ready()) {
      workers_.pop_back();
      break;
    }
  }
  for (auto& worker : workers_) worker->start();
  routed_.route_output_to(&loop_output_);
  routed_.set_inner_lock(&output_mutex_);
}

ParallelVisits::~ParallelVisits() {
  std::unique_lock lock(mutex_);
  // Files not yet begun stay untouched; the ones begun end as they would.
  for (Visit* visit : waiting_) visit->done = visit->cancelled = true;
  waiting_.clear();
  closing_ = true;
  lock.unlock();
  work_waiting_.notify_all();
  front_moved_.notify_all();
  for (auto& worker : workers_) worker->join();
  lock.lock();
  // Unless a visit ended the run, what was done before the end is told.
  if (!ended_at_) {
    try {
      keep_loop_output();
      tell_finished_visits(lock);
    } catch (...) {
    }
  }
  routed_.route_output_to(nullptr);
  routed_.set_inner_lock(nullptr);
}

void ParallelVisits::before_name(std::string_view name) {
  if (!watches_names_) return;
  FileIdentity identity;
  const bool known = rs_.disk.identify(name, identity);
  char* resolved = realpath(std::string(name).c_str(), nullptr);
  const std::string path = resolved ? resolved : "";
  std::free(resolved);
  std::unique_lock lock(mutex_);
  const bool out = (known && identities_out_.count(identity) != 0) ||
                   (!path.empty() && paths_out_.count(path) != 0);
  if (out) wait_for_all(lock);
  // A file the run has written is looked at with all the run knows of it:
  // here, once every file before it is done.
  if (rs_.written.empty()) return;
  if (rs_.written.source_of(rs_.disk, name) == nullptr &&
      !rs_.written.holds_file(rs_.disk, name)) {
    return;
  }
  wait_for_all(lock);
  visit_here_ = true;
}

void ParallelVisits::wait_for_all(std::unique_lock<std::mutex>& lock) {
  visit_done_.wait(lock, [&] {
    tell_finished_visits(lock);
    return visits_out_ == 0;
  });
}

void ParallelVisits::keep_loop_output() {
  if (loop_output_.size() == 0) return;
  std::unique_ptr<Visit> entry = new_visit();
  entry->is_visit = false;
  entry->done = true;
  loop_output_.hand_over_to(entry->output);
  entries_.push_back(std::move(entry));
}

void ParallelVisits::visit_current_file() {
  if (visit_here_) {
    visit_here_ = false;
    visit_file(rs_);
    return;
  }
  std::unique_ptr<Visit> visit = new_visit();
  visit->names = rs_;
  visit->walk = rs_;
  if (watches_names_) {
    const std::string name(rs_.source_file.name());
    FileIdentity identity;
    if (rs_.disk.identify(name, identity)) visit->identity = identity;
    if (char* resolved = realpath(name.c_str(), nullptr)) {
      visit->resolved_path = resolved;
      std::free(resolved);
    }
  }
  std::unique_lock lock(mutex_);
  keep_loop_output();
  visit->index = next_index_++;
  if (visit->identity) identities_out_.insert(*visit->identity);
  if (!visit->resolved_path.empty()) paths_out_.insert(visit->resolved_path);
  waiting_.push_back(visit.get());
  entries_.push_back(std::move(visit));
  ++visits_out_;
  work_waiting_.notify_one();
  visit_done_.wait(lock, [&] {
    tell_finished_visits(lock);
    return visits_out_ < max_visits_out_;
  });
}

void ParallelVisits::finish() {
  std::unique_lock lock(mutex_);
  keep_loop_output();
  visit_done_.wait(lock, [&] {
    tell_finished_visits(lock);
    return entries_.empty();
  });
}

void ParallelVisits::tell_finished_visits(std::unique_lock<std::mutex>&) {
  while (!entries_.empty() && entries_.front()->done &&
         !entries_.front()->cancelled) {
    std::unique_ptr<Visit> front = std::move(entries_.front());
    entries_.pop_front();
    if (front->is_visit) {
      --visits_out_;
      if (front->identity) identities_out_.erase(*front->identity);
      if (!front->resolved_path.empty()) paths_out_.erase(front->resolved_path);
    }
    front_moved_.notify_all();
    tell(*front);
    spare_visits_.push_back(std::move(front));
  }
}

std::unique_ptr<ParallelVisits::Visit> ParallelVisits::new_visit() {
  if (spare_visits_.empty()) return std::make_unique<Visit>(face_of(rs_.con));
  std::unique_ptr<Visit> visit = std::move(spare_visits_.back());
  spare_visits_.pop_back();
  visit->reset();
  return visit;
}

void ParallelVisits::tell(Visit& visit) {
  {
    std::lock_guard output_lock(output_mutex_);
    visit.output.replay(routed_.inner());
  }
  if (!visit.is_visit) return;
  rs_.store_cursor();
  if (visit.ended_with) {
    // Nothing after this file is told: the run ends here.
    static_cast<RunNames&>(rs_) = visit.names_at_end;
    rs_.some_file_failed |= visit.failed;
    rs_.some_file_warned |= visit.warned;
    throw ProgramExit{*visit.ended_with};
  }
  rs_.some_file_failed |= visit.failed;
  rs_.some_file_warned |= visit.warned;
  rs_.foundcount += visit.found;
  rs_.written.add_records_of(std::move(visit.written));
  if (rs_.progress_line != nullptr) {
    // The line names the file told; the loop's own names stay as they are.
    const PathText loop_source = rs_.source_file;
    rs_.source_file = visit.names.source_file;
    routed_.route_output_to(nullptr);
    { FileProgress progress(rs_); }
    routed_.route_output_to(&loop_output_);
    rs_.source_file = loop_source;
  }
}

ParallelVisits::Visit* ParallelVisits::take_work() {
  std::unique_lock lock(mutex_);
  work_waiting_.wait(
      lock, [&] { return (!waiting_.empty() && !alone_at_) || closing_; });
  if (waiting_.empty()) return nullptr;
  Visit* visit = waiting_.front();
  waiting_.pop_front();
  visit->taken = true;
  return visit;
}

void ParallelVisits::finish_visit(Visit& visit) {
  {
    std::lock_guard lock(mutex_);
    visit.done = true;
    // A visit after one made again alone is made again too: its end is not
    // the run's.
    const bool made_again = alone_at_ && *alone_at_ < visit.index;
    if (visit.ended_with && !made_again &&
        (!ended_at_ || *ended_at_ > visit.index)) {
      ended_at_ = visit.index;
    }
  }
  visit_done_.notify_all();
  front_moved_.notify_all();
}

bool ParallelVisits::earlier_done(std::size_t index) const {
  for (const auto& entry : entries_) {
    if (!entry->is_visit) continue;
    if (entry->index >= index) return true;
    if (!entry->done) return false;
  }
  return true;
}

bool ParallelVisits::wait_for_turn(std::size_t index) {
  std::unique_lock lock(mutex_);
  const auto made_again = [&] { return alone_at_ && *alone_at_ < index; };
  front_moved_.wait(lock, [&] { return earlier_done(index) || made_again(); });
  if (made_again()) return false;
  return !ended_at_ || *ended_at_ > index;
}

bool ParallelVisits::begin_alone(Visit& visit) {
  std::unique_lock lock(mutex_);
  const auto made_again = [&] { return alone_at_ && *alone_at_ < visit.index; };
  if (visit.wrote_through) return false;
  front_moved_.wait(lock, [&] {
    return closing_ || made_again() || earlier_done(visit.index);
  });
  if (closing_ || made_again()) return false;
  // An earlier visit ended the run: nothing of this one is told.
  if (ended_at_ && *ended_at_ < visit.index) return false;
  alone_at_ = visit.index;
  // The visits after it give up their files at the gate, and take no more.
  front_moved_.notify_all();
  const auto others_at_work = [&] {
    for (const auto& entry : entries_) {
      if (entry->is_visit && entry.get() != &visit && entry->taken &&
          !entry->done) {
        return true;
      }
    }
    return false;
  };
  visit_done_.wait(lock, [&] { return closing_ || !others_at_work(); });
  if (closing_) {
    alone_at_.reset();
    return false;
  }
  // Whatever the visits after it did is forgotten: they are made again, in
  // walk order, once it is done.
  std::deque<Visit*> again;
  for (const auto& entry : entries_) {
    if (entry->is_visit && entry->index > visit.index && entry->taken) {
      entry->forget_outcome();
      again.push_back(entry.get());
    }
  }
  for (Visit* waiting : waiting_) again.push_back(waiting);
  waiting_ = std::move(again);
  visit.forget_outcome();
  visit.taken = true;
  return true;
}

void ParallelVisits::end_alone() {
  {
    std::lock_guard lock(mutex_);
    alone_at_.reset();
  }
  work_waiting_.notify_all();
  front_moved_.notify_all();
}

void ParallelVisits::write_through(Visit& visit, RecordingConsole& output) {
  std::unique_lock lock(mutex_);
  const auto made_again = [&] { return alone_at_ && *alone_at_ < visit.index; };
  front_moved_.wait(lock, [&] {
    return closing_ || made_again() ||
           (!entries_.empty() && entries_.front().get() == &visit);
  });
  if (closing_) {
    output.clear();
    return;
  }
  // To be made again, the visit says it all again then.
  if (made_again()) return;
  visit.wrote_through = true;
  std::lock_guard output_lock(output_mutex_);
  output.replay(routed_.inner());
  output.clear();
}
