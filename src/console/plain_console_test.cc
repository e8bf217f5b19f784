/*
 * Runs a PlainConsole against real descriptors and compares the bytes that arrive. The base
 * fixture gives it two pipes, which count as streams; the derived one adds a pseudo-terminal of 40
 * columns for the error output, where the progress line is drawn in place. Several tests put the
 * console in an inner block and read after it, because the destructor erases the progress line and
 * writes what is still buffered.
 */
#include "console/plain_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

/// A pipe whose read end is drained after the console is done with it.
class PlainConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(out_), 0);
    ASSERT_EQ(pipe(err_), 0);
    // With the write end still open, a blocking read on an empty pipe would hang drain;
    // non-blocking, it fails and ends the loop.
    fcntl(out_[0], F_SETFL, O_NONBLOCK);
    fcntl(err_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    // All four are closed here, so a test that closes one itself puts /dev/null in its place.
    for (int fd : {out_[0], out_[1], err_[0], err_[1]}) close(fd);
  }
  static std::string drain(int fd) {
    std::string got;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
      got.append(chunk, static_cast<std::size_t>(n));
    return got;
  }
  std::string out() { return drain(out_[0]); }
  std::string err() { return drain(err_[0]); }

  int out_[2];
  int err_[2];
};

TEST_F(PlainConsoleTest, WritesSafeTextWithoutAnyEscapeSequence) {
  {
    PlainConsole con(out_[1], err_[1]);
    EXPECT_TRUE(con.plain());
    con.clear_screen();
    con.print("\n\nPICNOTE V1.0\n");
    con.move_cursor(14, 24);
    // ESC, BEL and the byte 0x9B must come out as visible text: ^[, ^G and \x9b.
    con.printf("Creating %s ", "\x1b]0;title\x07name\x9b.gif");
    con.move_cursor(1, 1);
    con.print("\r\t|\n");
  }
  const std::string got = out();
  EXPECT_EQ(got,
            "\n\nPICNOTE V1.0\nCreating ^[]0;title^Gname\\x9b.gif \r\t|\n");
  EXPECT_EQ(got.find('\x1b'), std::string::npos);
  EXPECT_EQ(err(), "");
}

TEST_F(PlainConsoleTest, BuffersUntilFlushAndFlushesBeforeErrors) {
  PlainConsole con(out_[1], err_[1]);
  con.print("Creating A.GIF ");
  EXPECT_EQ(out(), "");
  con.eprintf("\n\nError opening source file: %s\n", "No such file");
  EXPECT_EQ(out(), "Creating A.GIF ");
  EXPECT_EQ(err(), "\n\nError opening source file: No such file\n");
  con.print("Done.\n");
  con.flush();
  EXPECT_EQ(out(), "Done.\n");
}

TEST_F(PlainConsoleTest, LargeOutputArrivesWholeAndInOrder) {
  // More than the pipe holds at once: the reader runs beside the writer.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  // Blocking again, so that drain waits for the child and stops only at end of file.
  fcntl(out_[0], F_SETFL, 0);
  std::string got;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out_[0]);
    {
      PlainConsole con(out_[1], err_[1]);
      // The text is 208,890 bytes: the buffer passes 64 KiB at every 66th piece, three times in
      // all, and the destructor writes the rest.
      for (std::size_t at = 0; at < text.size(); at += 1000)
        con.print(std::string_view(text).substr(at, 1000));
    }
    // _exit runs no destructors, so the block of the console has to end before it; it also keeps
    // the child from running the rest of the tests.
    _exit(0);
  }
  // If the parent kept this end open too, drain would never see the end of the file.
  close(out_[1]);
  out_[1] = open("/dev/null", O_WRONLY);
  got = drain(out_[0]);
  int status = 0;
  // Reaped after the drain: waiting first would block for good, with the child stuck on a full
  // pipe.
  waitpid(child, &status, 0);
  EXPECT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text);
}

TEST_F(PlainConsoleTest, NoKeyEverWaits) {
  PlainConsole con(out_[1], err_[1]);
  EXPECT_FALSE(con.key_waiting());
  EXPECT_EQ(con.wait_for_key(), 13);
  EXPECT_EQ(con.take_key(), 13);
}

TEST_F(PlainConsoleTest, TracksPositionOfTheStream) {
  PlainConsole con(out_[1], err_[1]);
  EXPECT_EQ(con.cursor_column(), 1);
  EXPECT_EQ(con.cursor_row(), 1);
  con.print("\n\nab");
  EXPECT_EQ(con.cursor_column(), 3);
  EXPECT_EQ(con.cursor_row(), 3);
  con.print("\xc3\xa9\r");
  EXPECT_EQ(con.cursor_column(), 1);
  for (int i = 0; i < 40; ++i) con.print("\n");
  EXPECT_EQ(con.cursor_row(), 25);
}

TEST_F(PlainConsoleTest, WriteErrorDropsOutputQuietly) {
  close(out_[0]);
  out_[0] = open("/dev/null", O_RDONLY);
  // A write to a pipe without a reader raises SIGPIPE, which would kill the test; ignored, the
  // write fails with EPIPE.
  signal(SIGPIPE, SIG_IGN);
  {
    PlainConsole con(out_[1], err_[1]);
    con.print("lost");
    con.flush();
    con.print("also lost");
    con.eprintf("still shown\n");
  }
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(err(), "still shown\n");
}

TEST_F(PlainConsoleTest, ProgressOnAStreamIsOneLineEach) {
  {
    PlainConsole con(out_[1], err_[1]);
    EXPECT_FALSE(con.progress_in_place());
    con.show_progress("picnote: 1/2 files");
    con.show_progress("picnote: 2/2 files");
    con.erase_progress();
    con.print("Done.\n");
  }
  EXPECT_EQ(err(), "picnote: 1/2 files\npicnote: 2/2 files\n");
  EXPECT_EQ(out(), "Done.\n");
}

/// Standard output into a pipe, the error output on a pseudo-terminal.
class PlainConsoleProgressTest : public PlainConsoleTest {
 protected:
  void SetUp() override {
    PlainConsoleTest::SetUp();
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 40;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      GTEST_SKIP() << "no pseudo-terminal available";
  }
  void TearDown() override {
    for (int fd : {master_, slave_})
      if (fd >= 0) close(fd);
    PlainConsoleTest::TearDown();
  }
  std::string terminal_bytes() {
    std::string got;
    char chunk[4096];
    pollfd p{master_, POLLIN, 0};
    // A read from the master blocks when nothing is there, so 20 ms without data counts as the
    // end.
    while (poll(&p, 1, 20) > 0) {
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PlainConsoleProgressTest, ProgressOnATerminalIsDrawnOverAndErased) {
  {
    PlainConsole con(out_[1], slave_);
    EXPECT_TRUE(con.progress_in_place());
    con.show_progress("picnote: 10/20 files");
    con.show_progress("picnote: 9/20 files");
    // Cut short of the 40th column, so that it never wraps.
    con.show_progress(
        "picnote: 9/20 files, big.gif 1.0 MiB of 2.0 MiB, 1.0 MiB/s");
    // Standard output goes to the pipe and leaves the line alone.
    con.print("Done.\n");
    con.flush();
    // The second line is 19 characters after 20, hence one blank; the third is cut to 39 and needs
    // none.
    EXPECT_EQ(terminal_bytes(),
              "\rpicnote: 10/20 files\rpicnote: 9/20 files "
              "\rpicnote: 9/20 files, big.gif 1.0 MiB of");
    // An error line takes the line away first, with blanks only.
    con.print_error("picnote: x.gif: not a GIF\n");
    // The output processing of the terminal turns the line feed into CR LF.
    EXPECT_EQ(terminal_bytes(),
              "\r" + std::string(39, ' ') + "\rpicnote: x.gif: not a GIF\r\n");
    con.show_progress("picnote: 10/20 files");
  }
  // The end of the console erases what is left.
  EXPECT_EQ(terminal_bytes(),
            "\rpicnote: 10/20 files\r" + std::string(20, ' ') + "\r");
  EXPECT_EQ(out(), "Done.\n");
}

}  // namespace
