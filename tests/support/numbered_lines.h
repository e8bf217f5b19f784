#pragma once

#include <string>

/// "L01", "L02", ... "L10": a line's label, two digits at least.
inline std::string label(int i) {
  return (i < 10 ? "L0" : "L") + std::to_string(i);
}

/// Lines L01 to L<count>, each ended by eol.
inline std::string numbered_lines(int count, const std::string& eol) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += label(i) + eol;
  return text;
}
