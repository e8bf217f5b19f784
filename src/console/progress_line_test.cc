/*
 * Checks the text functions against tables of inputs and expected strings, then runs ProgressLine
 * with a fake console and a fake clock. ProgressRecorder stores each line shown and each erasure
 * in events, in order, and HandClock moves only when a test adds to now, so the expected events
 * follow exactly from the steps taken. In each test the console and clock are declared before the
 * line, because the line uses both until its destructor has run.
 */
#include "console/progress_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screenless_console.h"

namespace {

struct SizeCase {
  std::uint64_t bytes;
  const char* text;
};

// The cases sit on the edges between units: 1023 stays in bytes, while 1024 is the first value to
// be divided.
TEST(ProgressSizeText, BytesThenBinaryUnitsWithOneDecimal) {
  const SizeCase cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1.0 MiB"},  // 1023.999 KiB rounds up: the next unit says it
      {512ull << 20, "512.0 MiB"},
      {1ull << 30, "1.0 GiB"},
      {(5ull << 40) / 2, "2.5 TiB"},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(progress_size_text(c.bytes), c.text) << c.bytes;
  }
}

struct RateCase {
  double bytes_per_second;
  const char* text;
};

// 1023.9 MiB/s would round to 1024 without decimals, so it moves up to GiB, where the figure is
// below 10 and gets its decimal back. A negative rate reads as zero.
TEST(ProgressRateText, OneDecimalOnlyBelowTenOfAUnit) {
  const RateCase cases[] = {
      {0, "0 B/s"},
      {-5, "0 B/s"},
      {900, "900 B/s"},
      {9.5 * 1024 * 1024, "9.5 MiB/s"},
      {10.0 * 1024 * 1024, "10 MiB/s"},
      {410.4 * 1024 * 1024, "410 MiB/s"},
      {1023.9 * 1024 * 1024, "1.0 GiB/s"},
  };
  for (const RateCase& c : cases) {
    EXPECT_EQ(progress_rate_text(c.bytes_per_second), c.text)
        << c.bytes_per_second;
  }
}

struct TimeCase {
  double seconds;
  const char* text;
};

// 59 and 59.1 lie on either side of the change to minutes. 12000 s is 200 minutes, so 3 h and 200
// % 60 = 20 min; the hour form leaves the seconds out.
TEST(ProgressTimeLeftText, RoundedUpToWholeSeconds) {
  const TimeCase cases[] = {
      {0, "0 s left"},
      {0.2, "1 s left"},
      {59, "59 s left"},
      {59.1, "1 min 0 s left"},
      {125, "2 min 5 s left"},
      {3600, "1 h 0 min left"},
      {12000, "3 h 20 min left"},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(progress_time_left_text(c.seconds), c.text) << c.seconds;
  }
}

struct TextCase {
  const char* what;
  ProgressFigures figures;
  const char* text;
};

ProgressFigures counted(std::int64_t done, std::int64_t total, bool final) {
  ProgressFigures figures;
  figures.files_done = done;
  figures.files_total = total;
  figures.total_is_final = final;
  return figures;
}

// Takes the figures by value and returns the changed copy, so it can wrap counted() inside a table
// row.
ProgressFigures with_file(ProgressFigures figures, std::uint64_t done,
                          std::uint64_t size, std::int64_t elapsed_ms) {
  figures.file_shown = true;
  figures.file_name = "big.gif";
  figures.file_bytes_done = done;
  figures.file_size = size;
  figures.file_elapsed_ms = elapsed_ms;
  return figures;
}

// In the long file cases 512 MiB in 1250 ms make 409.6 MiB/s, shown as 410; the other 512 MiB then
// need 1.25 s, rounded up to 2. With no size there is no "of" and no time left, and with no time
// elapsed the line ends before the rate.
TEST(ProgressText, CountsFilesAndShowsTheFileInHand) {
  constexpr std::uint64_t kMiB = 1 << 20;
  const TextCase cases[] = {
      {"many files", counted(1234, 5000, true), "picnote: 1234/5000 files"},
      {"a walk that may find more", counted(12, 40, false),
       "picnote: 12/40+ files"},
      {"one long file",
       with_file(counted(0, 1, true), 512 * kMiB, 1024 * kMiB, 1250),
       "picnote: big.gif 512.0 MiB of 1.0 GiB, 410 MiB/s, 2 s left"},
      {"a long file among many",
       with_file(counted(3, 10, true), 512 * kMiB, 1024 * kMiB, 1250),
       "picnote: 3/10 files, big.gif 512.0 MiB of 1.0 GiB, 410 MiB/s, 2 s "
       "left"},
      {"a file without a size (a pipe)",
       with_file(counted(0, 1, true), 3 * kMiB, 0, 1000),
       "picnote: big.gif 3.0 MiB, 3.0 MiB/s"},
      {"no time gone yet", with_file(counted(0, 1, true), 0, 1024, 0),
       "picnote: big.gif 0 B of 1.0 KiB"},
      {"all bytes passed", with_file(counted(0, 1, true), 2048, 2048, 1000),
       "picnote: big.gif 2.0 KiB of 2.0 KiB, 2.0 KiB/s, 0 s left"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(progress_text(c.figures), c.text) << c.what;
  }
}

// Eight columns leave room for seven characters. In the last case three columns leave room for
// two, which are four bytes.
TEST(FitProgressText, SafeAndCutShortOfTheLastColumn) {
  EXPECT_EQ(fit_progress_text("picnote: 1/2 files", 80), "picnote: 1/2 files");
  EXPECT_EQ(fit_progress_text("0123456789", 8), "0123456");
  // A name's control bytes are shown escaped; line ends become blanks.
  EXPECT_EQ(fit_progress_text("a\x1b[2Jb\nc", 80), "a^[[2Jb c");
  // Characters are counted, not bytes: "é" is one column.
  EXPECT_EQ(fit_progress_text("\xc3\xa9\xc3\xa9\xc3\xa9", 3),
            "\xc3\xa9\xc3\xa9");
}

/// A console that records what the progress line asks of it.
class ProgressRecorder : public ScreenlessConsole {
 public:
  explicit ProgressRecorder(bool in_place) : in_place_(in_place) {}
  void print(std::string_view) override {}
  void print_error(std::string_view) override {}
  int rows() override { return 25; }
  int columns() override { return 80; }
  bool progress_in_place() override { return in_place_; }
  void show_progress(std::string_view line) override {
    // Copies the text, since the view is good only during the call.
    events.emplace_back(line);
  }
  void erase_progress() override { events.emplace_back("(erased)"); }

  std::vector<std::string> events;

 private:
  bool in_place_;
};

/// A clock the test moves by hand.
struct HandClock {
  // Starts away from zero, so the tests rely on differences between times and not on the clock's
  // own value.
  std::int64_t now = 1000;
  MonotonicClock clock() {
    // Captures this, so later changes to now reach the line, and the HandClock must neither move
    // nor die before it.
    return [this] { return now; };
  }
};

/// Ten files of which the loop finishes one every step_ms.
std::vector<std::string> ten_files(bool in_place, std::int64_t step_ms) {
  ProgressRecorder con(in_place);
  HandClock hand;
  {
    // The inner block ends the line's life before the events are returned, so anything its
    // destructor wrote after finish() would show up in them.
    ProgressLine line(con, hand.clock());
    line.add_files(10, true);
    for (int i = 0; i < 10; ++i) {
      line.start_file("f.gif");
      hand.now += step_ms;
      line.end_file();
    }
    line.finish();
  }
  return con.events;
}

struct LimitCase {
  const char* what;
  bool in_place;
  std::int64_t step_ms;
  std::vector<std::string> events;
};

// With 40 ms a file, the time since the last drawing is 40, 80, then 120 ms, so files 3, 6 and 9
// are drawn and file 10 is left to finish(). With 1 ms a file the whole run takes 10 ms and
// reaches no drawing. With 100 ms end_file() has already drawn 10/10, and finish() finds the same
// text.
TEST(ProgressLine, DrawsAtMostTenTimesASecondAndEndsAsTheOutputWants) {
  const LimitCase cases[] = {
      {"a quick run on a stream: the final count only",
       false,
       1,
       {"picnote: 10/10 files"}},
      {"a quick run on a terminal: nothing to see, nothing to erase",
       true,
       1,
       {}},
      {"a file every 40 ms: every third file drawn, on a stream",
       false,
       40,
       {"picnote: 3/10 files", "picnote: 6/10 files", "picnote: 9/10 files",
        "picnote: 10/10 files"}},
      {"the same on a terminal, erased at the end",
       true,
       40,
       {"picnote: 3/10 files", "picnote: 6/10 files", "picnote: 9/10 files",
        "(erased)"}},
      {"a file every 100 ms: each one drawn, the last not twice",
       false,
       100,
       {"picnote: 1/10 files", "picnote: 2/10 files", "picnote: 3/10 files",
        "picnote: 4/10 files", "picnote: 5/10 files", "picnote: 6/10 files",
        "picnote: 7/10 files", "picnote: 8/10 files", "picnote: 9/10 files",
        "picnote: 10/10 files"}},
  };
  for (const LimitCase& c : cases) {
    EXPECT_EQ(ten_files(c.in_place, c.step_ms), c.events) << c.what;
  }
}

// No add_files() call is made: start_file() itself raises the total to 1. The first drawing comes
// at 500 ms with 500 KiB passed, so the rate is 1000 KiB/s and the remaining 500 KiB need half a
// second, shown as 1 s.
TEST(ProgressLine, OneLongFileShowsItsBytesAfterHalfASecond) {
  ProgressRecorder con(true);
  HandClock hand;
  ProgressLine line(con, hand.clock());
  line.start_file("big.gif");
  line.set_file_size(1000 * 1024);
  // Updates every 100 ms, 100 KiB each: the first 400 ms show nothing, not
  // even "0/1 files", which tells nothing of one file.
  for (int step = 1; step <= 6; ++step) {
    hand.now += 100;
    line.add_bytes(100 * 1024);
    line.update();
  }
  ASSERT_EQ(con.events.size(), 2u);
  EXPECT_EQ(con.events[0],
            "picnote: big.gif 500.0 KiB of 1000.0 KiB, 1000 KiB/s, 1 s left");
  EXPECT_EQ(con.events[1],
            "picnote: big.gif 600.0 KiB of 1000.0 KiB, 1000 KiB/s, 1 s left");
  // Within the tenth of a second: not drawn again.
  hand.now += 99;
  line.add_bytes(1024);
  line.update();
  EXPECT_EQ(con.events.size(), 2u);
  // Still only 99 ms after the last drawing, so ending the file draws nothing; the third event
  // comes from the first finish(), and the second adds none.
  line.end_file();
  line.finish();
  line.finish();
  EXPECT_EQ(con.events.back(), "(erased)");
  EXPECT_EQ(con.events.size(), 3u);
}

// The total goes from 3 to 5 and back to 4 with the dropped file. The walk is never settled here,
// so finish() itself takes the plus sign away, and "2/4 files" then differs from the last line and
// is written.
TEST(ProgressLine, WalkCountsGrowAndFilesPassedOverLeaveTheCount) {
  ProgressRecorder con(false);
  HandClock hand;
  ProgressLine line(con, hand.clock());
  line.add_files(3, false);
  line.start_file("a.gif");
  hand.now += 150;
  line.end_file();
  line.add_files(2, false);
  line.drop_file();
  line.start_file("b.gif");
  hand.now += 150;
  line.end_file();
  line.finish();
  EXPECT_EQ(con.events, (std::vector<std::string>{"picnote: 1/3+ files",
                                                  "picnote: 2/4+ files",
                                                  "picnote: 2/4 files"}));
}

// One second is long enough to draw, but a final total of zero has nothing to tell. The block
// makes the destructor call finish() before the events are checked.
TEST(ProgressLine, StreamGetsNoLineWhenNoFileWasThere) {
  ProgressRecorder con(false);
  HandClock hand;
  {
    ProgressLine line(con, hand.clock());
    hand.now += 1000;
    line.update();
  }
  EXPECT_TRUE(con.events.empty());
}

// The first file ends after 150 ms and is drawn in both modes. The finish() after stop() must add
// nothing, or a terminal would see a second erasure.
TEST(ProgressLine, StopErasesButWritesNoFinalCount) {
  for (const bool in_place : {false, true}) {
    ProgressRecorder con(in_place);
    HandClock hand;
    ProgressLine line(con, hand.clock());
    line.add_files(4, true);
    line.start_file("a.gif");
    hand.now += 150;
    line.end_file();
    line.stop();
    line.finish();
    std::vector<std::string> expected = {"picnote: 1/4 files"};
    if (in_place) expected.emplace_back("(erased)");
    EXPECT_EQ(con.events, expected) << in_place;
  }
}

}  // namespace
