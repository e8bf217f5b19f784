/*
 * Checks the exact bytes the terminal console writes and the keys and cursor positions it returns,
 * with answers typed ahead of the calls that read them. Output is buffered, so a test flushes, or
 * makes a call that does, before it compares; a screen read takes away what it returns. The
 * fixture's console sends errors to a pipe, while the tests of the line drawn in place use the
 * slave for both outputs. A console must exist before anything is typed, or the terminal would
 * echo it.
 */
#include "console/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

/// A pseudo-terminal of 80x25: the console works on its slave side, the
/// test plays the terminal on the master side, reading what the console
/// writes and typing keys and cursor reports.
class TerminalConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_EQ(pipe(err_), 0);
    // An empty pipe then fails the read at once, and error_bytes() returns an empty string instead
    // of hanging.
    fcntl(err_[0], F_SETFL, O_NONBLOCK);
  }
  // Runs after a skipped SetUp too, hence the check for -1. The console goes first because its
  // destructor still writes output and restores the slave's modes.
  void TearDown() override {
    con_.reset();
    for (int fd : {master_, slave_, err_[0], err_[1]})
      if (fd >= 0) close(fd);
  }

  TerminalConsole& console() {
    if (!con_)
      con_ = std::make_unique<TerminalConsole>(slave_, err_[1], slave_);
    return *con_;
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  /// What the console has written to the screen so far.
  std::string screen_bytes() {
    std::string got;
    char chunk[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 20) > 0) {
      ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
  std::string error_bytes() {
    char chunk[4096];
    ssize_t n = read(err_[0], chunk, sizeof chunk);
    return n > 0 ? std::string(chunk, static_cast<std::size_t>(n)) : "";
  }

  int master_ = -1;
  int slave_ = -1;
  int err_[2] = {-1, -1};
  std::unique_ptr<TerminalConsole> con_;
};

TEST_F(TerminalConsoleTest, WritesCursorSequencesAndSafeText) {
  TerminalConsole& con = console();
  con.clear_screen();
  con.move_cursor(14, 24);
  con.move_cursor(0, 0);
  con.move_cursor(81, 1);
  con.move_cursor(1, 26);
  con.print("name\x1b]2;x\x07\xc2\x9b\n");
  con.move_cursor(80, 25);
  con.flush();
  // The terminal's output processing turns LF into CR LF.
  EXPECT_EQ(screen_bytes(),
            "\x1b[H\x1b[2J\x1b[24;14Hname^[]2;x^G\\xc2\\x9b\r\n\x1b[25;80H");
}

TEST_F(TerminalConsoleTest, OneReportAnswersWherexAndWherey) {
  TerminalConsole& con = console();
  con.print("Creating A.GIF ");
  // The answer waits in the terminal's input; it is taken as a report because the query is counted
  // before input is read.
  type("\x1b[7;33R");
  EXPECT_EQ(con.cursor_column(), 33);
  EXPECT_EQ(con.cursor_row(), 7);
  EXPECT_EQ(screen_bytes(), "Creating A.GIF \x1b[6n");
  con.move_cursor(5, 9);
  EXPECT_EQ(con.cursor_column(), 5);
  EXPECT_EQ(con.cursor_row(), 9);
  con.flush();
  EXPECT_EQ(screen_bytes(), "\x1b[9;5H") << "no query after a move";
}

TEST_F(TerminalConsoleTest, KeysArrivingWithTheReportAreKeptInOrder) {
  TerminalConsole& con = console();
  con.print("x");
  type("a\x1b[A\x1b");
  // The lone ESC typed before meets the ESC of the report: the first must stay a key, the second
  // begin the report.
  type("\x1b[2;3Rb");
  EXPECT_EQ(con.cursor_row(), 2);
  EXPECT_TRUE(con.key_waiting());
  EXPECT_EQ(con.take_key(), 'a');
  EXPECT_EQ(con.take_key(), KeyParser::kUp);
  EXPECT_EQ(con.take_key(), 27);
  EXPECT_EQ(con.wait_for_key(), 'b');
  EXPECT_FALSE(con.key_waiting());
}

TEST_F(TerminalConsoleTest, LoneEscIsEscAndArrowIsOneKey) {
  TerminalConsole& con = console();
  EXPECT_FALSE(con.key_waiting());
  type("\x1b[D");
  EXPECT_TRUE(con.key_waiting());
  // wait_for_key() keeps only the low byte, 0 for this arrow; take_key() would return the whole
  // code.
  EXPECT_EQ(con.wait_for_key(), 0);
  EXPECT_FALSE(con.key_waiting());
  type("\x1b");
  EXPECT_TRUE(con.key_waiting());
  // After ESC, 50 ms without another byte settle that it was the key itself.
  EXPECT_EQ(con.take_key(), 27);
  type("\r");
  EXPECT_EQ(con.wait_for_key(), 13);
}

TEST_F(TerminalConsoleTest, UnansweredQueryFallsBackToTracking) {
  TerminalConsole& con = console();
  con.move_cursor(1, 3);
  // From column 1 the letters, the tab and c lead to column 10 of row 3. Two line ends lead to row
  // 5, where 80 of the 85 letters fill the row and 5 go on to row 6, leaving the cursor at column
  // 6.
  con.print("ab\tc\n\n" + std::string(85, 'w'));
  EXPECT_EQ(con.cursor_column(), 6);
  EXPECT_EQ(con.cursor_row(), 6);
  con.print("\r\xc3\xa9z");
  EXPECT_EQ(con.cursor_column(), 3);
  std::string written = screen_bytes();
  EXPECT_EQ(written.find("\x1b[6n"), written.rfind("\x1b[6n"))
      << "asks once, then stops waiting for answers";
  // A late answer is not taken for a key.
  type("\x1b[6;6R");
  // The query given up on still counts as unanswered, so the report only brings that count from 1
  // to 0.
  EXPECT_FALSE(con.key_waiting());
  EXPECT_EQ(con.cursor_column(), 3) << "nor for the position now";
}

TEST_F(TerminalConsoleTest, KeyModeForTheRunAndRestoredAfter) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave_, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    TerminalConsole con(slave_, err_[1], slave_);
    termios during{};
    ASSERT_EQ(tcgetattr(slave_, &during), 0);
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_TRUE(during.c_lflag & ISIG);
    EXPECT_TRUE(during.c_oflag & OPOST);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(TerminalConsoleTest, ErrorsGoToErrorOutputAfterPendingOutput) {
  TerminalConsole& con = console();
  con.print("Creating A.GIF ");
  con.eprintf("\n\nError opening %s: %s\n", "\x1b[2J.gif", "Permission denied");
  // No flush() is needed: print_error() writes the buffered text out before the error.
  EXPECT_EQ(screen_bytes(), "Creating A.GIF ");
  EXPECT_EQ(error_bytes(), "\n\nError opening ^[[2J.gif: Permission denied\n");
}

TEST_F(TerminalConsoleTest, SizeFollowsTheTerminalAsItIsResized) {
  EXPECT_EQ(console().rows(), 25);
  EXPECT_EQ(console().columns(), 80);
  winsize size{};
  size.ws_row = 15;
  size.ws_col = 60;
  // Set on the master side, the size is what the slave reports too, and the console asks for it
  // again at each call.
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(console().rows(), 15);
  EXPECT_EQ(console().columns(), 60);
  // The last row of the new size is in reach of the cursor, one further not.
  console().move_cursor(60, 15);
  console().move_cursor(61, 15);
  console().flush();
  EXPECT_EQ(screen_bytes(), "\x1b[15;60H");
}

TEST_F(TerminalConsoleTest, ProgressIsDrawnRightOfTheCursorAndErased) {
  // Error output on the same terminal, as on a shell's screen.
  TerminalConsole con(slave_, slave_, slave_);
  EXPECT_TRUE(con.progress_in_place());
  con.clear_screen();
  con.move_cursor(1, 3);
  con.print("Creating a.gif");
  con.show_progress("picnote: a.gif 1.0 MiB of 2.0 MiB");
  // The spinner at the remembered cursor leaves the line standing.
  con.move_cursor(15, 3);
  // Column 15 plus one character gives 16, which is not past the line's start at 16, so nothing is
  // erased.
  con.print("|");
  con.flush();
  // ESC stands in a literal of its own, since a 7 or 8 right after it would be read as part of the
  // hex escape.
  EXPECT_EQ(screen_bytes(),
            "\x1b[H\x1b[2J\x1b[3;1HCreating a.gif"
            "\x1b"
            "7\x1b[3;16Hpicnote: a.gif 1.0 MiB of 2.0 MiB\x1b[K\x1b"
            "8"
            "\x1b[3;15H|");
  // A message that moves on erases it first.
  con.print(" \nDone.\n");
  con.flush();
  EXPECT_EQ(screen_bytes(),
            "\x1b"
            "7\x1b[3;16H\x1b[K\x1b"
            "8 \r\nDone.\r\n");
  // Too little room right of the cursor: not drawn.
  con.move_cursor(60, 10);
  // The line would start at column 61, leaving 80 - 61 + 1 = 20 columns, under the minimum of 24.
  con.show_progress("picnote: 1/2 files");
  con.flush();
  EXPECT_EQ(screen_bytes(), "\x1b[10;60H");
  // Nothing stands beside a page while it waits for a key.
  con.move_cursor(1, 12);
  con.show_progress("picnote: 1/2 files");
  type("x");
  // A key already typed does not skip the erasing, which comes before the key queue is looked at.
  EXPECT_EQ(con.wait_for_key(), 'x');
  EXPECT_EQ(screen_bytes(),
            "\x1b[12;1H\x1b"
            "7\x1b[12;2Hpicnote: 1/2 files\x1b[K\x1b"
            "8"
            "\x1b"
            "7\x1b[12;2H\x1b[K\x1b"
            "8");
}

TEST_F(TerminalConsoleTest, ProgressWithErrorOutputElsewhereIsLines) {
  TerminalConsole& con = console();
  EXPECT_FALSE(con.progress_in_place());
  con.show_progress("picnote: 1/2 files");
  con.erase_progress();
  EXPECT_EQ(error_bytes(), "picnote: 1/2 files\n");
}

TEST_F(TerminalConsoleTest, ProgressAsksWhereTheCursorIsBeforeItsFirstLine) {
  TerminalConsole con(slave_, slave_, slave_);
  // Records of --json place nothing: the cursor is where the shell left it.
  con.print("{\"file\": 1}\n");
  type("\x1b[20;1R");
  con.show_progress("picnote: 1/9 files");
  // The report has anchored the cursor, so no second query goes out; the place is unchanged, so
  // the line is drawn over without an erase.
  con.show_progress("picnote: 2/9 files");
  EXPECT_EQ(screen_bytes(),
            "{\"file\": 1}\r\n\x1b[6n"
            "\x1b"
            "7\x1b[20;2Hpicnote: 1/9 files\x1b[K\x1b"
            "8"
            "\x1b"
            "7\x1b[20;2Hpicnote: 2/9 files\x1b[K\x1b"
            "8");
}

}  // namespace
