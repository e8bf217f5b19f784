#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class Console;

/// Milliseconds on a clock that never goes back (CLOCK_MONOTONIC); tests
/// hand ProgressLine a clock of their own, so that they never sleep.
using MonotonicClock = std::function<std::int64_t()>;
std::int64_t monotonic_milliseconds();

/// Sizes and rates as the progress line shows them: bytes below 1 KiB as
/// "900 B", larger sizes in binary units with one decimal ("512.0 MiB",
/// "1.0 GiB"); a rate with one decimal below 10 of its unit and without
/// one from there ("9.5 MiB/s", "410 MiB/s"); the time left rounded up to
/// whole seconds ("1 s left", "2 min 5 s left", "3 h 20 min left").
std::string progress_size_text(std::uint64_t bytes);
std::string progress_rate_text(double bytes_per_second);
std::string progress_time_left_text(double seconds);

/// Where a run stands, as the progress line tells it.
struct ProgressFigures {
  std::int64_t files_done = 0;
  /// Files known to be in the run; more may come while total_is_final is
  /// false (a walk down a tree counts each directory's matches when it
  /// gets there).
  std::int64_t files_total = 0;
  bool total_is_final = true;
  /// The file in hand, shown with its bytes once it has taken a while.
  bool file_shown = false;
  std::string file_name;
  std::uint64_t file_bytes_done = 0;
  /// The file's size; 0 when it has none to tell (standard input).
  std::uint64_t file_size = 0;
  std::int64_t file_elapsed_ms = 0;
};

/// The text of the progress line:
///   "picnote: 1234/5000 files"                       many files
///   "picnote: 12/40+ files"                          more may be found
///   "picnote: big.gif 512.0 MiB of 1.0 GiB, 410 MiB/s, 1 s left"
///                                                    one long file
///   "picnote: 3/10 files, big.gif 512.0 MiB of 1.0 GiB, 410 MiB/s, 1 s left"
/// A file without a size shows the bytes done and the rate only. The count
/// is left out for a run of one file that shows its bytes.
std::string progress_text(const ProgressFigures& figures);

/// The progress line of --progress. The file loop tells it the files and
/// the block transfer the bytes passed; it draws the line on the console's
/// error output at most ten times a second, never before a tenth of a
/// second of work, and only when its text changed. At finish it is erased
/// where it is drawn over itself (a terminal); on a stream, where each
/// drawing is one more line, the final count is written once more unless it
/// was the last line.
class ProgressLine {
 public:
  /// The shortest time between two drawings, and how long a file must have
  /// been in hand before its bytes are shown.
  static constexpr std::int64_t kDrawIntervalMs = 100;
  static constexpr std::int64_t kFileShownAfterMs = 500;

  ProgressLine(Console& console, MonotonicClock clock);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// count more files known to be in the run; final false while a walk may
  /// still find more.
  void add_files(std::int64_t count, bool final);
  /// A file counted by add_files that the run passes over.
  void drop_file();
  /// Marks the count as complete (the walk has ended).
  void settle_total();

  /// The file named name is now in hand; its size is told by set_file_size
  /// when known.
  void start_file(std::string_view name);
  void set_file_size(std::uint64_t size);
  bool file_size_known() const { return size_known_; }
  /// Bytes of the file in hand passed since the last call.
  void add_bytes(std::uint64_t bytes) { figures_.file_bytes_done += bytes; }
  /// The file in hand is done: one more file done.
  void end_file();

  /// Draws the line when it is time to.
  void update();
  /// Erases the line, or writes the final count on a stream. Called once at
  /// the end of the run; later calls do nothing.
  void finish();
  /// Erases the line without a final count: the run was cut short (a full
  /// disk), and its message is the last word.
  void stop();

  const ProgressFigures& figures() const { return figures_; }

 private:
  Console& console_;
  MonotonicClock clock_;
  ProgressFigures figures_;
  std::int64_t started_ms_ = 0;
  std::int64_t last_draw_ms_ = 0;
  std::int64_t file_started_ms_ = 0;
  bool in_file_ = false;
  bool size_known_ = false;
  bool finished_ = false;
  std::string last_text_;
};

/// The progress line made fit for one row of a screen columns wide: its
/// terminal-safe form, cut to fewer than columns characters so that it never
/// wraps (a line that wraps cannot be drawn over with a carriage return).
std::string fit_progress_text(std::string_view text, int columns);
