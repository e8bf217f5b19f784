#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/cursor_track.h"
#include "console/safe_text.h"

/// The console as one plain stream, for a pipe, a file or a dumb terminal:
/// the safe form of the text and nothing else, no escape sequences, no
/// cursor moves, no screen clearing and never a key waiting.
class PlainConsole : public Console {
 public:
  /// Writes standard output to out_fd and error output to err_fd; neither is
  /// closed.
  PlainConsole(int out_fd, int err_fd);
  ~PlainConsole() override;
  PlainConsole(const PlainConsole&) = delete;
  PlainConsole& operator=(const PlainConsole&) = delete;

  void print(std::string_view text) override;
  void print_bytes(std::string_view bytes) override;
  void print_error(std::string_view text) override;
  void move_cursor(int, int) override {}
  /// Where the stream would stand on an 80x25 screen; only ever stored.
  int cursor_column() override { return cursor_.x(); }
  int cursor_row() override { return cursor_.y(); }
  void clear_screen() override {}
  /// No key is ever typed here: Enter at once, so nothing waits.
  int wait_for_key() override { return 13; }
  bool key_waiting() override { return false; }
  int take_key() override { return 13; }
  bool plain() const override { return true; }
  /// True on a dumb terminal, where both outputs show on the one screen.
  bool errors_on_screen() const override;
  /// The 80x25 screen the stream is counted on; nothing is paged here.
  int rows() override { return kRows; }
  int columns() override { return kColumns; }
  void flush() override;
  /// On a terminal as error output (standard output piped, say) the
  /// progress line is drawn over itself with a carriage return and blanks,
  /// no escape sequences; on a stream each line is a line.
  bool progress_in_place() override { return err_terminal_; }
  void show_progress(std::string_view line) override;
  void erase_progress() override;

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  /// Writes all of bytes to fd; on an error the rest is dropped and the fd
  /// is not written again.
  static void send(int fd, std::string_view bytes, bool& broken);
  /// The carriage return and blanks that erase the progress line.
  std::string erase_text() const;

  int out_fd_;
  int err_fd_;
  bool out_broken_ = false;
  bool err_broken_ = false;
  std::string buffer_;
  SafeText out_filter_;
  SafeText err_filter_;
  CursorTrack cursor_;
  bool err_terminal_ = false;
  /// Standard output is a terminal too (a dumb one), whose text would land
  /// on the progress line.
  bool out_terminal_ = false;
  /// The characters of the progress line on the screen; 0 when none is.
  std::size_t progress_width_ = 0;
};
