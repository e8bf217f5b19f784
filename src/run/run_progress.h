#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/progress_line.h"

struct FileWork;

/// The progress line of --progress over one file loop (do_files): while it
/// lives, FileWork::progress_line points at the line when the run asks for
/// one; at its end the line is erased (or its final count written).
class FileLoopProgress {
 public:
  explicit FileLoopProgress(FileWork& rs);
  /// The same with the clock given, for tests.
  FileLoopProgress(FileWork& rs, MonotonicClock clock);
  ~FileLoopProgress();
  FileLoopProgress(const FileLoopProgress&) = delete;
  FileLoopProgress& operator=(const FileLoopProgress&) = delete;

 private:
  FileWork& rs_;
  std::optional<ProgressLine> line_;
};

/// The directory search listed count matches ahead; final false when a
/// walk down a tree may find more in the directories still to come.
void progress_files_found(ProgressLine* line, std::size_t count, bool final);
/// A match counted ahead that the loop passes over (the run's own output).
void progress_file_passed_over(ProgressLine* line);

/// One file's visit: the progress line (when there is one) shows the file
/// of shown_name from here and counts it done at the end.
class FileProgress {
 public:
  FileProgress(ProgressLine* line, std::string_view shown_name);
  ~FileProgress();
  FileProgress(const FileProgress&) = delete;
  FileProgress& operator=(const FileProgress&) = delete;

 private:
  ProgressLine* line_;
};

// The bytes of the file in hand are counted by the block transfer
// (count_progress_bytes in gif/block_transfer.cc).
