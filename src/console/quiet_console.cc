/*
 * Passes error text on without blank lines, remembering across calls whether a line has begun.
 */
#include "console/quiet_console.h"

#include <string>

void QuietConsole::print_error(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (c == '\n' && at_line_start_) continue;
    kept += c;
    at_line_start_ = c == '\n';
  }
  if (!kept.empty()) inner_.print_error(kept);
}
