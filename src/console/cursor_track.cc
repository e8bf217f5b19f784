#include "console/cursor_track.h"

#include <algorithm>

void CursorTrack::follow(std::string_view safe_text, int columns, int rows) {
  // On the bottom row a line end moves nothing but the column: only what
  // follows the last one counts, which keeps long output cheap.
  if (y_ >= rows) {
    std::size_t after_end = safe_text.size();
    while (after_end > 0 && safe_text[after_end - 1] != '\n' &&
           safe_text[after_end - 1] != '\r') {
      --after_end;
    }
    if (after_end > 0) {
      x_ = 1;
      wrap_pending_ = false;
      safe_text.remove_prefix(after_end);
    }
  }
  // A run of printable ASCII that ends before the last column moves the
  // column by its length.
  if (!wrap_pending_) {
    std::size_t run = 0;
    while (run < safe_text.size() && safe_text[run] >= 0x20 &&
           safe_text[run] < 0x7F) {
      ++run;
    }
    if (x_ + static_cast<int>(run) < columns) {
      x_ += static_cast<int>(run);
      safe_text.remove_prefix(run);
    }
  }
  for (char c : safe_text) {
    auto b = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') {
      if (c == '\n') y_ = std::min(y_ + 1, rows);
      x_ = 1;
      wrap_pending_ = false;
    } else if (c == '\t') {
      x_ = std::min(((x_ - 1) / 8 + 1) * 8 + 1, columns);
      wrap_pending_ = false;
    } else if (b < 0x80 || b >= 0xC0) {
      if (wrap_pending_) {
        x_ = 1;
        y_ = std::min(y_ + 1, rows);
        wrap_pending_ = false;
      }
      if (x_ >= columns)
        wrap_pending_ = true;
      else
        ++x_;
    }
  }
}

void CursorTrack::place(int x, int y) {
  x_ = x;
  y_ = y;
  wrap_pending_ = false;
}
