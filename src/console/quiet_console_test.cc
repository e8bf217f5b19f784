/*
 * Wraps a recording console in a QuietConsole and checks what gets through: error text without its
 * blank lines, and no standard output, cursor movement or wait for a key.
 */
#include "console/quiet_console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen_console.h"

namespace {

/// Records what reaches each stream of the wrapped console.
class RecordingConsole : public ScreenConsole {
 public:
  void print(std::string_view text) override {
    out.append(text);
    ScreenConsole::print(text);
  }
  void print_error(std::string_view text) override {
    err.append(text);
    ScreenConsole::print_error(text);
  }
  std::string out;
  std::string err;
};

// Line ends are dropped at the start, after a format argument that brings its own, and at the end.
// The last message comes in two calls, so the first must leave the line open for ".gif" to join
// it.
TEST(QuietConsole, DropsStandardOutputAndPassesErrorsWithoutBlankLines) {
  RecordingConsole inner;
  QuietConsole quiet(inner);
  quiet.print("\n\nPICNOTE V1.0\n");
  quiet.printf(" \nCreating %s ", "out.gif");
  quiet.eprintf("%s %s: %s\n", "\n\nError opening source GIF file", "a.gif",
                "No such file or directory");
  quiet.print_error("\npicnote: b.gif: not a GIF\n\n");
  quiet.print_error("picnote: c");
  quiet.print_error(".gif: cut\n");
  EXPECT_EQ(inner.out, "");
  EXPECT_EQ(inner.err,
            "Error opening source GIF file a.gif: No such file or directory\n"
            "picnote: b.gif: not a GIF\n"
            "picnote: c.gif: cut\n");
}

TEST(QuietConsole, NeverWaitsAndHasNoCursor) {
  RecordingConsole inner;
  QuietConsole quiet(inner);
  // A position other than the start, so that a move or clear passed on by quiet would show.
  inner.move_cursor(5, 7);
  quiet.move_cursor(20, 20);
  quiet.clear_screen();
  EXPECT_TRUE(quiet.plain());
  EXPECT_FALSE(quiet.key_waiting());
  EXPECT_EQ(quiet.wait_for_key(), 13);
  // The wrapped screen is left where it was.
  EXPECT_EQ(inner.cursor_column(), 5);
  EXPECT_EQ(inner.cursor_row(), 7);
  EXPECT_EQ(quiet.rows(), inner.rows());
}

}  // namespace
