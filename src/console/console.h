#pragma once

#include <string>
#include <string_view>

/// The text console the program talks through: standard output at a cursor
/// that can be moved and read back, error output, screen clearing and keys.
/// Positions are 1-based (column x, row y).
///
/// Three faces: a real terminal, a plain stream (pipe, file or dumb
/// terminal), and an emulated 80x25 screen for tests. Every face shows the
/// text it is given in its terminal-safe form, so bytes from file names or
/// comments never reach a terminal as control sequences.
///
/// Placed messages. The program keeps a remembered cursor (RunState's
/// remembered_x and remembered_y, (0, 0) until first stored, which move_cursor
/// ignores). A progress or result line is placed: move_cursor to the remembered
/// cursor, print, then store cursor_column and cursor_row as the new remembered
/// cursor (store_cursor). An error line is printed wherever the cursor stands
/// and stores nothing, so the next placed message writes over it from the
/// stored place. The progress spinner of a long copy prints one character at
/// the remembered cursor each time and stores nothing, so it turns in place;
/// every line that can follow it begins with a blank and a newline ("
/// \nCreating
/// ..."), and the blank covers the spinner's last character before the line
/// moves on. On the plain stream move_cursor does nothing and the spinner is
/// left out, so the messages simply follow each other.
class Console {
 public:
  virtual ~Console() = default;

  /// Writes text to standard output at the cursor.
  virtual void print(std::string_view text) = 0;
  /// Writes text to the error output.
  virtual void print_error(std::string_view text) = 0;
  /// Writes bytes to standard output as they are, zero bytes included, where
  /// it is no terminal (a pipe, a file): the names --print0 hands to xargs
  /// -0. A terminal gets the terminal-safe form, as from print; so do the
  /// faces that show no stream of their own.
  virtual void print_bytes(std::string_view bytes) { print(bytes); }
  /// Moves the cursor; a position outside the screen (0 included) is ignored.
  virtual void move_cursor(int x, int y) = 0;
  virtual int cursor_column() = 0;
  virtual int cursor_row() = 0;
  /// Clears the screen and puts the cursor at (1, 1).
  virtual void clear_screen() = 0;
  /// Waits for one key and returns its character (0 for keys without one).
  virtual int wait_for_key() = 0;
  /// True when a key is waiting, without taking it.
  virtual bool key_waiting() = 0;
  /// Waits for and takes the next key; low 8 bits are its character, 27 for
  /// Esc.
  virtual int take_key() = 0;
  /// True for the plain stream: no cursor, no pager prompts, no spinner.
  virtual bool plain() const = 0;
  /// True when the error output shows on the same screen as the placed
  /// messages (a terminal, the emulated screen), where a person reads the
  /// messages themselves; false for a pipe or a file, which a script reads.
  virtual bool errors_on_screen() const { return !plain(); }
  /// The screen's height and width as they are now, which the pager's pages
  /// and prompts follow.
  virtual int rows() = 0;
  virtual int columns() = 0;
  /// Hands buffered output to the device.
  virtual void flush() {}

  /// True when the display command's pager fits its pages to the screen: each
  /// page from the top of a cleared screen, as many rows as the screen holds
  /// above the prompt (wrapped rows counted), and `q` at a prompt ends the
  /// comment (a real terminal). False keeps the pager of the DOS console the
  /// tool began on, whose prompt stands over the text that scrolls under it.
  virtual bool fits_pages_to_screen() const { return false; }
  /// What prompt_key returns when the program was stopped (Ctrl-Z) and
  /// continued since the screen was last cleared: the shell may have written
  /// over the screen, so the page is to be drawn again.
  static constexpr int kContinued = -2;
  /// Waits for a key at a pager prompt and returns its character, as
  /// wait_for_key does; returns kContinued instead, at once, after a stop and
  /// continue.
  virtual int prompt_key() { return wait_for_key(); }
  /// The progress line of --progress (console/progress_line.h), on the
  /// error output. Where progress_in_place() is true (the error output is a
  /// terminal) show_progress draws the line over the one before, without
  /// moving the cursor, and erase_progress takes it away; any other output
  /// that could reach the line erases it first. Elsewhere each line is one
  /// more line of the error output and erase_progress does nothing.
  virtual bool progress_in_place() { return false; }
  virtual void show_progress(std::string_view line);
  virtual void erase_progress() {}

  /// printf-style formatting of %s, %d and %c into print().
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// The same into print_error().
  void eprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::string format_buffer_;
};
