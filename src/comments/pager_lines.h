#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The pager's reading of a comment's text, which may come in pieces. A line
/// end is CR, LF, or CR LF counted once. A page is full at its last line end,
/// and the pager pauses before writing that line end, so the page's lines
/// stay on the screen under the prompt. A lone CR is shown with a line feed
/// after it, so that text with CR line ends shows one line per row as CR LF
/// text does.
class PagerLines {
 public:
  /// Copies bytes of text into shown, as they are to be written, up to the
  /// line end that fills a page of page_lines line ends. Returns how many
  /// bytes were taken: fewer than text.size() means the pager pauses now and
  /// then hands the rest (starting with that line end) to take again.
  std::size_t take(std::string_view text, int page_lines, std::string& shown);
  /// Ends the text: the line feed a lone CR at its very end still needs.
  void finish(std::string& shown);

 private:
  /// True when c, read after the bytes before it, starts a line end.
  bool starts_line_end(char c) const {
    return c == '\r' || (c == '\n' && !after_cr_);
  }

  int lines_ = 0;
  bool after_cr_ = false;
  /// The line end at the front of the next piece filled the last page and
  /// has been counted.
  bool held_ = false;
};
