#pragma once

#include <string_view>

#include "console/screenless_console.h"

/// The console of a quiet run (-q): the messages meant for standard output
/// (banner, progress, closing lines, placed screen texts) go nowhere, so
/// that a script gets only the results, which the run writes to the wrapped
/// console itself. The error output is passed on without its blank lines.
/// Like the plain stream it has no cursor, no pager and never a key, so a
/// quiet run never waits, on a terminal too.
class QuietConsole : public ScreenlessConsole {
 public:
  /// Passes the error output to inner; inner must outlive this console.
  explicit QuietConsole(Console& inner) : inner_(inner) {}

  void print(std::string_view) override {}
  void print_error(std::string_view text) override;
  /// The placed messages that name a file's problem go nowhere here, so the
  /// picnote: lines are the only word of it, on a terminal too.
  bool errors_on_screen() const override { return false; }
  int rows() override { return inner_.rows(); }
  int columns() override { return inner_.columns(); }
  void flush() override { inner_.flush(); }

 private:
  Console& inner_;
  /// Whether the error output stands at the start of a line, where a line
  /// end would make a blank line.
  bool at_line_start_ = true;
};
