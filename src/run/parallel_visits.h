#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/recording_console.h"
#include "platform/disk.h"

class RoutedConsole;
struct RunState;

/// Makes the disk that one worker reads and writes its files through.
using DiskMaker = std::function<std::unique_ptr<Disk>()>;

/// What the program gives a run so that it can visit files on workers: the
/// console the run's own is routed through, and a disk for each worker.
struct WorkerSetup {
  RoutedConsole* console = nullptr;
  DiskMaker make_disk;
  /// Standard output is a terminal: the run stays on one thread unless -j
  /// asks otherwise.
  bool output_is_terminal = true;
};

/// The visits of a run's files handed to worker threads, with everything a
/// person or a script sees kept as a run on one thread gives it: each file's
/// messages, results and records are kept while it is visited and written
/// out in the order of the walk, as soon as the files before it are done;
/// what the walk itself says between files waits its turn the same way;
/// files are put in place in walk order, and none after a file that ended
/// the run (a full disk) is. A file whose visit ended the run is visited
/// again alone, once the files before it are done and the ones after it
/// have given up theirs, so that the run ends where a run on one thread
/// ends, not at a file that the room the files beside it took kept from
/// fitting.
///
/// Memory stays bounded: at most two files a worker are out at once, and a
/// file whose output grows large waits until the files before it are told,
/// then writes straight through.
class ParallelVisits {
 public:
  /// Starts workers for rs's run; rs.con must be routed, so that what the
  /// loop says between files can be kept in order.
  ParallelVisits(RunState& rs, RoutedConsole& routed, int workers,
                 const DiskMaker& make_disk);
  /// Waits for the visits still out; what they say is dropped when a visit
  /// ended the run.
  ~ParallelVisits();
  ParallelVisits(const ParallelVisits&) = delete;
  ParallelVisits& operator=(const ParallelVisits&) = delete;

  /// Whether this run's files can be visited side by side with the same
  /// outcome as one at a time: the commands that only read, and in-place
  /// replacement, where every file writes its own name only.
  static bool suits(const RunState& rs);

  /// Called with each name the loop is about to look at: when it may be a
  /// file that a visit still out writes (the same file under another name,
  /// a link), the visits out are waited for first, so that the loop sees
  /// the run's own output as a run on one thread does; a file the run has
  /// written is then visited on the loop's thread, with the run's record of
  /// what it wrote.
  void before_name(std::string_view name);
  /// Hands the file that rs names now to a worker.
  void visit_current_file();
  /// Waits for every visit and writes out what it said; a visit that ended
  /// the run ends it here, by the same exception, once the files before it
  /// are told.
  void finish();

 private:
  struct Visit;
  class Worker;

  /// Writes out, in order, every visit at the front that is done, and what
  /// the loop said before it. Called with lock held.
  void tell_finished_visits(std::unique_lock<std::mutex>& lock);
  /// Waits until no visit is out, telling each.
  void wait_for_all(std::unique_lock<std::mutex>& lock);
  void tell(Visit& visit);
  /// Keeps what the loop has said since the last visit as one more entry.
  void keep_loop_output();
  /// True when every visit before index is done (the turn to put files in
  /// place); false, once they are, when one of them ended the run, and at
  /// once when an earlier visit is being made again alone.
  bool wait_for_turn(std::size_t index);
  /// Whether every visit before index is done. Called with mutex_ held.
  bool earlier_done(std::size_t index) const;
  /// For a visit that ended the run: waits until the visits before it are
  /// done, then has the ones after it give up and wait to be made again,
  /// and true once none is at work; false when the visit is not to be made
  /// again (an earlier one ended the run, or is being made again itself).
  bool begin_alone(Visit& visit);
  /// The visit made again alone is done: the workers go on.
  void end_alone();
  /// Waits until the visit is the first not yet told, then writes out and
  /// forgets what it has said so far.
  void write_through(Visit& visit, RecordingConsole& output);
  Visit* take_work();
  /// A visit record, from those told already where there is one: a record
  /// holds the many names of a file and is made once.
  std::unique_ptr<Visit> new_visit();
  void finish_visit(Visit& visit);

  RunState& rs_;
  RoutedConsole& routed_;
  RecordingConsole loop_output_;
  std::mutex mutex_;
  /// Held around every write to the real console, after mutex_ when both
  /// are.
  std::mutex output_mutex_;
  /// The next file is visited on the loop's thread (before_name).
  bool visit_here_ = false;
  std::condition_variable work_waiting_;
  std::condition_variable visit_done_;
  std::condition_variable front_moved_;
  /// Visits and loop output not yet written out, in walk order.
  std::deque<std::unique_ptr<Visit>> entries_;
  /// Visits not yet taken by a worker, in walk order.
  std::deque<Visit*> waiting_;
  std::size_t visits_out_ = 0;
  std::size_t max_visits_out_;
  std::size_t next_index_ = 0;
  /// The first visit that ended the run, if any.
  std::optional<std::size_t> ended_at_;
  /// The visit being made again while no other is at work, if any.
  std::optional<std::size_t> alone_at_;
  bool closing_ = false;
  /// In-place runs: the files the visits out have been handed, by identity
  /// and by the path with links resolved.
  bool watches_names_ = false;
  std::set<FileIdentity> identities_out_;
  std::set<std::string> paths_out_;
  std::vector<std::unique_ptr<Visit>> spare_visits_;
  std::vector<std::unique_ptr<Worker>> workers_;
};
