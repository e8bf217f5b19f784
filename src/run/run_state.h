#pragma once

#include "commands/file_visit.h"

struct WorkerSetup;

/// The one record of the program's shared state. There is one per run; every
/// routine works on it or on the part it takes. It is the record of the file
/// visits (commands/file_visit.h, which opens with a glossary of the short
/// names), filled by the driver as it reads the command line and by the file
/// loop as it walks the files, and it owns the working buffers, which the
/// driver allocates.
struct RunState : FileVisit {
  RunState(Console& console, Disk& disk) : FileVisit(console, disk) {}
  ~RunState();
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  /// What the program gives for visiting files on workers (null: one
  /// thread only).
  const WorkerSetup* worker_setup = nullptr;

  /// Adds what came of one file's visit to the run's outcome, in walk
  /// order; the one place the run's totals grow by a file's. A visit that
  /// ended the run ends it here, as it would have without the loop between:
  /// the same exception, with the name of the file it was writing as the
  /// output name (which a quiet run's line names).
  void add_outcome(const FileOutcome& outcome);
};
