#pragma once

#include <cstddef>
#include <vector>

#include "commands/file_job.h"
#include "console/recording_console.h"
#include "platform/disk.h"
#include "platform/written_files.h"

/// What the visit of one file of a batch came to, kept with where its
/// output and its records of files written end in the batch's, until the
/// file is told.
struct KeptOutcome {
  FileOutcome outcome;
  std::size_t output_end = 0;
  std::size_t records_end = 0;
};

/// Files handed to one worker together and visited in order, or (is_batch
/// false) what the loop said between two files: the one record the parts
/// of the visits on workers pass between them (run/parallel_visits.h).
struct VisitBatch {
  explicit VisitBatch(const RecordingConsole::Face& face) : output(face) {}
  bool is_batch = true;
  std::size_t index = 0;
  std::vector<FileJob> jobs;
  /// In-place runs: the identities of its files, and of the files put in
  /// their place.
  std::vector<FileIdentity> identities;
  RecordingConsole output;
  bool done = false;
  /// One a file visited, in order: the worker stops early when the run
  /// ends.
  std::vector<KeptOutcome> outcomes;
  /// The files its visits wrote, each file's between two records_end.
  WrittenFiles written;
  /// The files at the front whose written files are in place (or wrote
  /// none), and those told.
  std::size_t files_put = 0;
  std::size_t files_told = 0;
  /// The written files of the file after those put could not be put in
  /// place: it is visited again when told.
  bool put_failed = false;
  /// Never begun: the run ended before a worker took it.
  bool cancelled = false;
  /// The batch's last visit ended the run (its outcome says how).
  bool ends_run = false;

  /// A thread has taken the batch's files to put them in place.
  bool taken_to_put = false;
  /// --sync: the group of files that holds the batch's last written file
  /// (InOrderPuts::groups_in_place).
  std::size_t durable_group = 0;

  /// Every file visited is in place.
  bool put() const {
    return done && taken_to_put && files_put == outcomes.size() && !put_failed;
  }

  /// Makes a batch told already ready for other files.
  void reset() {
    is_batch = true;
    jobs.clear();
    identities.clear();
    output.clear();
    done = cancelled = put_failed = taken_to_put = ends_run = false;
    outcomes.clear();
    if (!written.empty()) written = WrittenFiles();
    files_put = files_told = 0;
    durable_group = 0;
  }
};
