/*
 * Copies comment text for the pager piece by piece, keeping the line count and a pending CR
 * between calls.
 */
#include "comments/pager_lines.h"

std::size_t PagerLines::take(std::string_view text, int page_lines,
                             std::string& shown) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (held_) {
      // Without this skip, a page_lines of 1 would stop at the same line end forever.
      held_ = false;
    } else if (starts_line_end(c) && ++lines_ >= page_lines) {
      lines_ = 0;
      held_ = true;
      // The line before stays where a CR LF text would leave it.
      if (after_cr_) shown += '\n';
      after_cr_ = false;
      return i;
    }
    if (after_cr_ && c != '\n') shown += '\n';
    shown += c;
    after_cr_ = c == '\r';
  }
  return text.size();
}

void PagerLines::finish(std::string& shown) {
  if (after_cr_) shown += '\n';
  after_cr_ = false;
}
