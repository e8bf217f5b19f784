#pragma once

#include <cstdint>

#include "commands/file_work.h"

struct WorkerSetup;

/// The one record of the run as a whole. There is one per run, filled by the
/// driver as it reads the command line and by the file loop as it walks the
/// files; it owns the working buffers, which the driver allocates. It is a
/// FileWork (commands/file_work.h, which opens with a glossary of the short
/// names), the record the visits in turn work in and the driver's messages
/// go through, and adds what only the run has: its totals, the loop's
/// count, what the program gives for workers. The driver and the file loop
/// take it; a visit and the commands take the FileWork alone, and what came
/// of a file reaches the totals through add_outcome.
struct RunState : FileWork {
  RunState(Console& console, Disk& disk) : FileWork(console, disk) {}
  ~RunState();
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  /// What the program gives for visiting files on workers (null: one
  /// thread only).
  const WorkerSetup* worker_setup = nullptr;

  /// The run's outcome; neither is ever cleared. some_file_failed: the run
  /// failed on some file (one that could not be opened, read or written, a
  /// name refused as too long or ambiguous, a list or directory that could
  /// not be read): the run says no "Done." and its exit status is 2.
  /// some_file_warned: some file drew a warning (the overwrite warning, no
  /// GIF, or an end before the trailer): the run still says "Done.", but
  /// its exit status, 2, tells a script.
  bool some_file_failed = false;
  bool some_file_warned = false;
  /// The files the loop took as sources, and those the find and info
  /// commands found. Counts are 32-bit so that runs over 32767 files still
  /// count right.
  std::int32_t filecount = 0;
  std::int32_t foundcount = 0;

  /// A mark set through the record, by a visit in turn or by the driver
  /// outside any visit, is the run's as well as the file's.
  void mark_warned() override {
    FileWork::mark_warned();
    some_file_warned = true;
  }
  void mark_failed() override {
    FileWork::mark_failed();
    some_file_failed = true;
  }

  /// Adds what came of one file's visit to the run's outcome, in walk
  /// order; the one place the run's totals grow by a file's. A visit that
  /// ended the run ends it here, as it would have without the loop between:
  /// the same exception, with the name of the file it was writing as the
  /// output name (which a quiet run's line names).
  void add_outcome(const FileOutcome& outcome);
};
