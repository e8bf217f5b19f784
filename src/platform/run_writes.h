#pragma once

#include "base/file_failure.h"

/// How the files that create makes are finished; the same for the whole run.
struct WriteSettings {
  /// --sync: a replaced or new file counts as written only once its data and
  /// then its name have reached the disk, so that a crash or a power loss
  /// leaves the old file or the whole new one. Files may wait to be put in
  /// place together until finish_writes; the disk meanwhile behaves as if
  /// each were in place.
  bool sync = false;
  /// --preserve: a file made takes the access and modification times that
  /// the file create's mode_of names had when it was opened, as cp -p does.
  bool preserve_times = false;
};

/// Trouble with a file that the call which met it could not report, as a
/// typed failure: something of a replaced file that could not be kept
/// (FailureKind::kPartNotKept), or a waiting file that could not be put in
/// place (kNotPutInPlace, lost()). The name is the file (or directory)
/// concerned, reason() what happened, as a phrase.
using DiskProblem = FileFailure;

struct WaitingReplacement;

/// Where the files a disk creates go to be put in place, so that files
/// written side by side are put in place in the order of the run.
class PutInPlaceTurn {
 public:
  virtual ~PutInPlaceTurn() = default;
  /// Takes a created file written in full; its close returns at once, and
  /// the disk knows the name by the new file from then on. The file is put
  /// in place (put_replacement_in_place) or dropped in its turn.
  virtual void hand_over(WaitingReplacement&& file) = 0;
};

/// The disk's role for the run as a whole: how the files it writes are
/// finished, the order they are put in place in, which thread holds its
/// open files, and the trouble no single call could report. A disk that
/// writes nothing of its own keeps the defaults.
class RunWrites {
 public:
  /// Takes the settings for the files created from now on.
  virtual void set_write_settings(const WriteSettings& /*settings*/) {}
  /// Where created files go to be put in place at their close; null (the
  /// default) puts each in place at its close.
  virtual void set_put_in_place_turn(PutInPlaceTurn* /*turn*/) {}
  /// Called on a thread that reads files alongside others and hands no
  /// open file to them: the files it opens from now on are its own, so
  /// that opening and closing them waits for no other thread.
  virtual void keep_open_files_to_this_thread() {}
  /// Puts in place every written file still waiting (WriteSettings::sync);
  /// what goes wrong is left for take_problem.
  virtual void finish_writes() {}
  /// Moves the oldest problem not yet taken into problem; false when there
  /// is none.
  virtual bool take_problem(DiskProblem& /*problem*/) { return false; }

 protected:
  /// The run's writes are owned as the disk they are a part of.
  ~RunWrites() = default;
};
