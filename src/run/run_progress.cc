#include "run/run_progress.h"

#include <exception>
#include <string_view>

#include "commands/file_work.h"

FileLoopProgress::FileLoopProgress(FileWork& rs)
    : FileLoopProgress(rs, monotonic_milliseconds) {}

FileLoopProgress::FileLoopProgress(FileWork& rs, MonotonicClock clock)
    : rs_(rs) {
  // A second loop in the same run (none today) keeps the first one's line.
  // Quiet runs show no progress: their error output is for problems only.
  if (!rs.progress || rs.quiet || rs.progress_line != nullptr) return;
  line_.emplace(rs.con, std::move(clock));
  rs.progress_line = &*line_;
}

FileLoopProgress::~FileLoopProgress() {
  if (!line_) return;
  if (std::uncaught_exceptions() > 0) {
    line_->stop();
  } else {
    line_->finish();
  }
  rs_.progress_line = nullptr;
}

void progress_files_found(ProgressLine* line, std::size_t count, bool final) {
  if (line == nullptr) return;
  line->add_files(static_cast<std::int64_t>(count), final);
}

void progress_file_passed_over(ProgressLine* line) {
  if (line != nullptr) line->drop_file();
}

FileProgress::FileProgress(ProgressLine* line, std::string_view shown_name)
    : line_(line) {
  if (line_ == nullptr) return;
  // The display name without the blanks that line it up.
  std::string_view name = shown_name;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  line_->start_file(name);
}

FileProgress::~FileProgress() {
  // A file whose walk ended the run (a full disk) is not done.
  if (std::uncaught_exceptions() > 0) return;
  if (line_ != nullptr) line_->end_file();
}
