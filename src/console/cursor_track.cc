#include "console/cursor_track.h"

#include <algorithm>

void CursorTrack::follow(std::string_view safe_text, int columns, int rows) {
  // On the bottom row a line end moves nothing but the column: only what
  // follows the last one counts, which keeps long output cheap.
  if (y_ >= rows) {
    const std::size_t last_end = safe_text.find_last_of("\n\r");
    if (last_end != std::string_view::npos) {
      x_ = 1;
      wrap_pending_ = false;
      safe_text.remove_prefix(last_end + 1);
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
