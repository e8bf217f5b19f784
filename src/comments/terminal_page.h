#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// One page of the display command's pager on a real terminal, laid out as
/// the terminal will show it from the top of a cleared screen: a line that
/// is wider than the screen takes the rows it wraps onto, a tab takes the
/// blanks up to the next tab stop (written as blanks, so the layout is the
/// screen's), and a wide character (CJK, emoji) two columns, moving to the
/// next row when only one is left. A line end is CR, LF, or CR LF counted
/// once; each is written as CR LF. A line end that closes the page's last
/// row is taken but not written: the next page starts on a cleared screen.
/// A line that does not fit in the rows left goes whole to the next page;
/// only a line longer than a whole page is cut, at a row's end.
///
/// The text given is already in its terminal-safe form (see SafeText), so
/// every character counted is one the terminal prints as it stands.
class TerminalPage {
 public:
  /// A page of rows rows (at least 1) on a screen columns wide.
  TerminalPage(int rows, int columns);

  /// Lays out safe text on the page. Returns how many bytes were taken:
  /// fewer than safe_text.size() means the page is full, and the rest
  /// (from the first character that has no room) starts the next page.
  std::size_t add(std::string_view safe_text);
  /// What to print for the page, from the top of a cleared screen.
  const std::string& shown() const { return shown_; }
  /// Starts the next page, of rows rows on a screen columns wide.
  void start_next(int rows, int columns);

 private:
  /// Lays out text, as add does, after what was carried over.
  std::size_t place(std::string_view safe_text);
  /// Moves to the start of the next row; false when the page has none.
  bool next_row();

  int rows_;
  int columns_;
  int row_ = 1;
  /// The column the next character goes into; past columns_ when the last
  /// character filled the row.
  int column_ = 1;
  bool after_cr_ = false;
  /// The page's last row has been closed by a line end.
  bool closed_ = false;
  std::string shown_;
  /// The row the line being laid out began on, where in shown_ it begins,
  /// and its text so far (kept only when it began below the first row, as
  /// the page may have to leave it to the next).
  int line_row_ = 1;
  std::size_t line_shown_at_ = 0;
  std::string line_text_;
  /// The start of a line that had no room on the last page.
  std::string carried_;
};

/// The columns a terminal gives the character that starts at the front of
/// utf8 (a whole UTF-8 sequence): 2 for East Asian wide characters and
/// emoji, else 1.
int character_columns(std::string_view utf8);

/// The length of the UTF-8 sequence that the byte lead starts (1 for ASCII
/// and for bytes that start none).
std::size_t sequence_bytes(unsigned char lead);
