#pragma once

#include <signal.h>
#include <termios.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/cursor_track.h"
#include "console/key_parser.h"
#include "console/safe_text.h"

/// The console on a real terminal: ANSI cursor sequences on standard
/// output, the cursor read back with the terminal's position report, and
/// keys read one at a time from the terminal, which stays in non-canonical,
/// no-echo mode for the life of the object (save while the program is
/// stopped by Ctrl-Z, when the shell has the terminal's own modes).
class TerminalConsole : public Console {
 public:
  /// Takes keys from standard input when it is a terminal, else from
  /// /dev/tty, else no key ever comes.
  TerminalConsole(int out_fd, int err_fd);
  /// Takes keys from the terminal in_fd, which stays open afterwards.
  TerminalConsole(int out_fd, int err_fd, int in_fd);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void print(std::string_view text) override;
  void print_error(std::string_view text) override;
  void move_cursor(int x, int y) override;
  int cursor_column() override;
  int cursor_row() override;
  void clear_screen() override;
  int wait_for_key() override;
  bool key_waiting() override;
  int take_key() override;
  bool plain() const override { return false; }
  bool errors_on_screen() const override;
  bool fits_pages_to_screen() const override { return true; }
  /// kContinued when the program was continued after a stop since the
  /// last clear_screen, while it is in the terminal's foreground (a job
  /// continued in the background draws nothing; it stops at its read until fg).
  int prompt_key() override;
  /// The terminal's size as it reports it now; 80x25 when it does not say.
  int rows() override;
  int columns() override;
  void flush() override;
  /// With the error output on the terminal as well, the progress line is
  /// drawn on the row of the cursor, right of it, where the spinner turns;
  /// the cursor stays where it is. Text printed across it, an error line, a
  /// wait for a key (the pager's) and the end erase it first.
  bool progress_in_place() override { return err_terminal_; }
  void show_progress(std::string_view line) override;
  void erase_progress() override;

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  /// How long a key sequence may take to arrive whole.
  static constexpr int kSequenceWaitMs = 50;
  /// How long the terminal may take to answer a position query.
  static constexpr int kReportWaitMs = 300;
  /// Output waits at most this long in the buffer while printing goes on.
  static constexpr long kFlushIntervalMs = 30;

  TerminalConsole(int out_fd, int err_fd, int in_fd, bool opened_here);
  /// Standard input when it is a terminal, else a new fd on /dev/tty, else
  /// -1.
  static int input_terminal();
  /// Switches in_fd_ to key-at-a-time mode.
  void start_keys();
  void restore_input();
  void update_size();
  /// Ends a held partial UTF-8 sequence where the cursor stands.
  void settle();
  void emit(std::string_view bytes);
  void flush_output();
  /// Follows the cursor through printed text, as the terminal moves it.
  void track(std::string_view safe_text);
  /// Makes the tracked cursor exact by asking the terminal, when it answers.
  void learn_position();
  /// Waits up to timeout_ms (-1: no limit) for input and parses what came;
  /// false on timeout, on a signal, or when the input is gone. With
  /// wait_mask, the signal mask is wait_mask during the wait alone.
  bool read_input(int timeout_ms, const sigset_t* wait_mask = nullptr);
  void take_inputs(std::vector<TerminalInput>& inputs);
  /// The cursor position the terminal reported.
  void take_position(int row, int column);
  /// Waits for and takes the next key; -1 when none will ever come. With
  /// until_continued, returns kContinued instead when the program is
  /// continued after a stop, or was since the last clear_screen.
  int next_key(bool until_continued = false);
  /// A continue since the last clear_screen, in the foreground.
  bool continued_since_cleared();

  int out_fd_;
  int err_fd_;
  int in_fd_ = -1;
  bool own_in_fd_ = false;
  bool raw_mode_ = false;
  termios saved_{};

  std::string buffer_;
  long last_flush_ms_ = 0;
  SafeText out_filter_;
  SafeText err_filter_;

  int columns_ = 80;
  int rows_ = 25;
  CursorTrack cursor_;
  bool position_known_ = false;
  bool reports_work_ = true;
  int unanswered_queries_ = 0;
  bool awaiting_report_ = false;

  /// continued_count() when the screen was last cleared.
  int continued_at_clear_ = 0;

  KeyParser parser_;
  std::deque<int> keys_;

  bool err_terminal_ = false;
  /// The tracked cursor has followed the screen from a known place (a cursor
  /// move, a clear, a position report); before that it is a guess.
  bool anchored_ = false;
  /// Where the progress line starts on the screen; row 0 when none is drawn.
  int progress_row_ = 0;
  int progress_column_ = 0;
  /// The fewest columns right of the cursor the progress line is drawn in.
  static constexpr int kProgressRoom = 24;
  /// Whether printing text at the cursor can reach the progress line.
  bool reaches_progress(std::string_view text) const;
  /// The bytes that erase the progress line where it stands.
  std::string erase_sequence() const;
};
