#pragma once

#include <string>
#include <vector>

/// A detached tmux session (80x25 unless told otherwise) running a shell, on
/// a socket of its own, for end-to-end runs of the real binary in a real
/// terminal. Killed when the object goes.
class TmuxSession {
 public:
  /// True when tmux can be run here.
  static bool available();

  /// Starts `sh` (no rc files) in a new session of columns x rows; dir is its
  /// working directory.
  explicit TmuxSession(const std::string& dir, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Types text literally (no key names), without Enter.
  void type(const std::string& text);
  /// Sends tmux key names, such as "Enter", "Escape", "C-c", "Up".
  void keys(const std::string& key_names);
  /// The rows of the pane as shown, trailing blanks removed.
  std::vector<std::string> screen();
  /// The pane's rows joined with "\n" (trailing empty rows removed).
  std::string screen_text();
  /// The cursor position as tmux sees it, 1-based {column, row}.
  std::pair<int, int> cursor();
  /// The pane's terminal device, such as /dev/pts/3.
  std::string pane_tty();
  /// The pane terminal's modes as stty words between blanks, such as
  /// " icanon echo ", to look for " -icanon " and the like.
  std::string terminal_modes();
  /// Waits until the screen holds text (up to timeout_ms); true if it did.
  bool wait_for(const std::string& text, int timeout_ms = 5000);
  /// Waits until text is no longer on the screen; false after timeout_ms.
  bool wait_until_gone(const std::string& text, int timeout_ms = 2000);

 private:
  std::string tmux(const std::string& args);
  std::string socket_;
  int rows_;
};
