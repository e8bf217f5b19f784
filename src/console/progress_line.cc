/*
 * Turns byte counts, rates and times into the text of a progress line and decides when a console
 * gets it. The calls of a run gather in one ProgressFigures; update() refreshes the file's elapsed
 * time, has progress_text build the line and shows it if enough time has passed. last_draw_ms_ and
 * last_text_ carry the pacing and the repeat check between calls, and finished_ ends all drawing.
 * start_file clears the size and the bytes, so set_file_size and add_bytes must follow it;
 * end_file closes the file, and finish or stop closes the run.
 */
#include "console/progress_line.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "console/console.h"
#include "console/safe_text.h"

std::int64_t monotonic_milliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace {

constexpr const char* kUnits[] = {"B",   "KiB", "MiB", "GiB",
                                  "TiB", "PiB", "EiB"};

/// value in binary units, from KiB on: the largest unit whose figure, as
/// rounded to decimals, stays below 1024 ("1.0 MiB", not "1024.0 KiB").
struct Scaled {
  double value;
  const char* unit;
};
Scaled in_units(double value, int decimals) {
  const double scale = decimals == 0 ? 1.0 : 10.0;
  std::size_t unit = 0;
  while (unit + 1 < std::size(kUnits) &&
         (unit == 0 || std::round(value * scale) / scale >= 1024)) {
    value /= 1024;
    ++unit;
  }
  return {value, kUnits[unit]};
}

std::string shown(Scaled scaled, int decimals, const char* suffix) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f %s%s", decimals, scaled.value,
                scaled.unit, suffix);
  return text;
}

}  // namespace

std::string progress_size_text(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  return shown(in_units(static_cast<double>(bytes), 1), 1, "");
}

std::string progress_rate_text(double bytes_per_second) {
  // Written as a negation so that NaN, which fails every comparison, becomes 0 along with negative
  // rates.
  if (!(bytes_per_second >= 0)) bytes_per_second = 0;
  if (bytes_per_second < 1024) {
    return std::to_string(static_cast<long long>(bytes_per_second)) + " B/s";
  }
  // Below 10 of a unit one decimal says more; from there it only flickers.
  const Scaled scaled = in_units(bytes_per_second, 0);
  // The limit is 9.95 and not 10 because 9.97 with one decimal would print as "10.0"; it goes out
  // as "10" instead.
  return shown(scaled, scaled.value < 9.95 ? 1 : 0, "/s");
}

std::string progress_time_left_text(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  // Rounding up comes before the form is chosen: 59.1 becomes 60 and reads "1 min 0 s left", never
  // "60 s left".
  const auto whole = static_cast<long long>(std::ceil(seconds));
  char text[64];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%lld s left", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld min %lld s left", whole / 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %lld min left", whole / 3600,
                  whole / 60 % 60);
  }
  return text;
}

std::string progress_text(const ProgressFigures& figures) {
  std::string text = "picnote: ";
  const bool count_shown =
      !figures.file_shown || figures.files_total > 1 || !figures.total_is_final;
  if (count_shown) {
    text += std::to_string(figures.files_done);
    text += '/';
    text += std::to_string(figures.files_total);
    if (!figures.total_is_final) text += '+';
    text += " files";
  }
  if (!figures.file_shown) return text;
  if (count_shown) text += ", ";
  text += figures.file_name;
  text += ' ';
  text += progress_size_text(figures.file_bytes_done);
  if (figures.file_size != 0) {
    text += " of ";
    text += progress_size_text(figures.file_size);
  }
  // Returning here also keeps the division below from a zero divisor.
  if (figures.file_elapsed_ms <= 0) return text;
  const double rate = static_cast<double>(figures.file_bytes_done) * 1000.0 /
                      static_cast<double>(figures.file_elapsed_ms);
  text += ", ";
  text += progress_rate_text(rate);
  if (figures.file_size != 0 && rate > 0) {
    // The sizes are unsigned: a file that delivers more bytes than its stated size would wrap the
    // difference to a huge number, so it counts as nothing left.
    const double left =
        figures.file_size > figures.file_bytes_done
            ? static_cast<double>(figures.file_size - figures.file_bytes_done)
            : 0.0;
    text += ", ";
    text += progress_time_left_text(left / rate);
  }
  return text;
}

std::string fit_progress_text(std::string_view text, int columns) {
  SafeText filter;
  std::string safe;
  filter.feed(text, safe);
  filter.finish(safe);
  // Newlines, carriage returns and tabs would move the cursor off the row.
  for (char& c : safe) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  // Measured on the filtered text, since an escaped control byte takes more columns than the raw
  // one.
  const int room = columns - 1;
  int shown = 0;
  for (std::size_t i = 0; i < safe.size(); ++i) {
    // A UTF-8 continuation byte is part of the character before it.
    if ((static_cast<unsigned char>(safe[i]) & 0xC0) == 0x80) continue;
    // The cut waits for the first byte of the next character, so the last character kept has all
    // its continuation bytes.
    if (shown == room) {
      safe.resize(i);
      break;
    }
    ++shown;
  }
  return safe;
}

ProgressLine::ProgressLine(Console& console, MonotonicClock clock)
    : console_(console), clock_(std::move(clock)) {
  started_ms_ = clock_();
  // Counting the start as a drawing makes the first real one wait a full interval.
  last_draw_ms_ = started_ms_;
}

ProgressLine::~ProgressLine() {
  finish();
}

void ProgressLine::add_files(std::int64_t count, bool final) {
  figures_.files_total += count;
  // A true final does not undo an earlier false; settle_total does that.
  if (!final) figures_.total_is_final = false;
}

void ProgressLine::drop_file() {
  // The total never falls below the files already done.
  if (figures_.files_total > figures_.files_done) --figures_.files_total;
}

void ProgressLine::settle_total() {
  figures_.total_is_final = true;
}

void ProgressLine::start_file(std::string_view name) {
  in_file_ = true;
  size_known_ = false;
  file_started_ms_ = clock_();
  figures_.file_name.assign(name);
  figures_.file_bytes_done = 0;
  figures_.file_size = 0;
  figures_.file_elapsed_ms = 0;
  // A file nobody counted ahead (a name typed, standard input) counts here.
  if (figures_.files_total <= figures_.files_done) ++figures_.files_total;
}

void ProgressLine::set_file_size(std::uint64_t size) {
  size_known_ = true;
  figures_.file_size = size;
}

void ProgressLine::end_file() {
  if (!in_file_) return;
  in_file_ = false;
  ++figures_.files_done;
  // Cleared before update() so that the line drawn for a finished file is the plain count.
  figures_.file_shown = false;
  update();
}

void ProgressLine::update() {
  if (finished_) return;
  const std::int64_t now = clock_();
  if (now - last_draw_ms_ < kDrawIntervalMs) return;
  if (in_file_) {
    figures_.file_elapsed_ms = now - file_started_ms_;
    figures_.file_shown = figures_.file_elapsed_ms >= kFileShownAfterMs;
  }
  // One file tells nothing by its count while it is in hand.
  if (!figures_.file_shown && figures_.files_total <= 1 &&
      figures_.total_is_final) {
    return;
  }
  std::string text = progress_text(figures_);
  // On a terminal the line may have been erased by the messages since, and
  // is drawn again; on a stream the same line again tells nothing.
  if (text == last_text_ && !console_.progress_in_place()) return;
  // The early returns above leave this time alone, so after a skipped drawing the next call may
  // draw at once.
  last_draw_ms_ = now;
  console_.show_progress(text);
  last_text_ = std::move(text);
}

void ProgressLine::finish() {
  if (finished_) return;
  // Set first, so the destructor's call after an explicit finish() or stop() does nothing.
  finished_ = true;
  if (console_.progress_in_place()) {
    if (!last_text_.empty()) console_.erase_progress();
    return;
  }
  if (figures_.files_total == 0 && last_text_.empty()) return;
  figures_.file_shown = false;
  figures_.total_is_final = true;
  std::string text = progress_text(figures_);
  if (text != last_text_) console_.show_progress(text);
}

void ProgressLine::stop() {
  if (finished_) return;
  finished_ = true;
  if (console_.progress_in_place() && !last_text_.empty()) {
    console_.erase_progress();
  }
}
