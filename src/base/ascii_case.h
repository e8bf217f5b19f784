#pragma once

#include <string>
#include <string_view>

/// The capital of an ASCII letter a to z; every other byte unchanged. Names,
/// switches and search strings compare in these capitals only, so bytes
/// above 0x7F match only themselves.
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// text with its ASCII letters in capitals: the form in which names that
/// differ only in case are one.
inline std::string ascii_capitals(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) c = ascii_upper(c);
  return capitals;
}

/// True when a and b differ at most in the case of ASCII letters.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}
