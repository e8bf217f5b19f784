#pragma once

#include "console/console.h"

/// A console with no screen of its own: no cursor to move (it always stands
/// at (1, 1)), nothing to clear, and never a key (Enter at once, so that
/// nothing waits). The consoles that pass text on or keep it (the quiet
/// run's, the one a worker's visit is kept in) are built on it.
class ScreenlessConsole : public Console {
 public:
  void move_cursor(int, int) override {}
  int cursor_column() override { return 1; }
  int cursor_row() override { return 1; }
  void clear_screen() override {}
  int wait_for_key() override { return 13; }
  bool key_waiting() override { return false; }
  int take_key() override { return 13; }
  bool plain() const override { return true; }
};
