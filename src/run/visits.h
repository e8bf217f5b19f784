#pragma once

#include <string>
#include <string_view>

#include "commands/file_job.h"
#include "run/worker_setup.h"

/// The visits of a run's files, as the file loop hands them over: the one
/// door between the walk (which finds the files, in order, and makes a
/// FileJob of each) and the visits (which say what came of each file, in
/// the same order). There are two kinds: in turn, on the loop's thread, one
/// file at a time (VisitsInTurn, run/visits_in_turn.h); and on workers
/// (ParallelVisits, run/parallel_visits.h), whose visits a person and a
/// script see as the visits in turn would show them. The loop chooses the
/// kind as it starts (run/file_loop.cc), then talks to this alone.
class Visits {
 public:
  Visits() = default;
  virtual ~Visits() = default;
  Visits(const Visits&) = delete;
  Visits& operator=(const Visits&) = delete;

  /// Visits the job in its turn; what came of it is added to the run's
  /// outcome (RunState::add_outcome) in walk order, now or once the files
  /// before it are done. A visit that ended the run ends it, by the same
  /// exception, once the files before it are told.
  virtual void visit(FileJob&& job) = 0;
  /// Whether visits out may be writing files, so that the loop tells each
  /// name it is about to look at (before_looking_at) even when the run has
  /// written nothing yet.
  virtual bool watches_names() const = 0;
  /// Called with each name the loop is about to take as a source, before it
  /// looks at whether the run wrote it: with workers, waits for the visits
  /// of the same file under another name.
  virtual void before_looking_at(std::string_view name) = 0;
  /// Whether the file of name is one the run has written (with workers, by
  /// the identity taken of it just before, in before_looking_at).
  virtual bool written_by_run(const std::string& name) = 0;
  /// Makes the disks for listings made ahead of a walk down a tree, so that
  /// the loop hands files over without waiting for the disk; null when the
  /// walk lists each directory as it comes to it.
  virtual const DiskMaker* lists_ahead_with() const = 0;
  /// Waits for every visit and tells it.
  virtual void finish() = 0;
};
