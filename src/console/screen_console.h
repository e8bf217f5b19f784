#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/safe_text.h"

/// An emulated 80x25 text screen with a scripted queue of keys, for tests.
/// Printing, newlines, wrapping at column 80, scrolling at the last row,
/// move_cursor, cursor_column/cursor_row and clear_screen behave as on a DOS
/// text console. Error output lands on the same screen.
class ScreenConsole : public Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ScreenConsole();

  void print(std::string_view text) override;
  void print_error(std::string_view text) override;
  void move_cursor(int x, int y) override;
  int cursor_column() override { return x_; }
  int cursor_row() override { return y_; }
  void clear_screen() override;
  /// Takes the next scripted key; with none left returns 13 at once and
  /// counts the miss (a pager never hangs a test).
  int wait_for_key() override;
  bool key_waiting() override;
  int take_key() override;
  bool plain() const override { return false; }
  int rows() override { return kRows; }
  int columns() override { return kColumns; }

  /// Queues a key, as if typed now.
  void push_key(int key);
  std::size_t keys_left() const { return keys_.size(); }
  int wait_for_key_calls() const { return wait_for_key_calls_; }
  int missed_keys() const { return missed_keys_; }

  /// Row y (1-based) with its trailing blanks removed, as UTF-8.
  std::string line(int y) const;
  /// All rows joined with "\n", trailing blanks and empty rows at the end
  /// removed.
  std::string screen_text() const;
  /// Every byte handed to print and print_error, in order, as safe text.
  const std::string& transcript() const { return transcript_; }

 private:
  void put_glyph(char32_t glyph);
  void newline();
  void scroll();
  void draw(std::string_view safe_text);
  /// Shows a held-back partial UTF-8 sequence where the cursor stands,
  /// before the cursor moves away.
  void settle();

  std::vector<std::vector<char32_t>> cells_;
  int x_ = 1;
  int y_ = 1;
  std::deque<int> keys_;
  int wait_for_key_calls_ = 0;
  int missed_keys_ = 0;
  std::string transcript_;
  SafeText filter_;
  SafeText error_filter_;
};
