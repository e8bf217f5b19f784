#include "console/routed_console.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/recording_console.h"
#include "console/screen_console.h"

namespace {

/// The console routed to: notes each call with the stream it came for, and
/// whether the lock it is given was held during the progress calls.
class Inner : public ScreenConsole {
 public:
  // Passing the text on as well keeps the emulated screen and cursor in step with the log.
  void print(std::string_view text) override {
    calls.push_back("out:" + std::string(text));
    ScreenConsole::print(text);
  }
  void print_error(std::string_view text) override {
    calls.push_back("err:" + std::string(text));
    ScreenConsole::print_error(text);
  }
  // Calls held() while RoutedConsole is still inside its own call, so the suffix tells whether the
  // lock is held at that moment.
  void show_progress(std::string_view line) override {
    calls.push_back("progress:" + std::string(line) + held());
  }
  void erase_progress() override { calls.push_back("erase" + held()); }
  void flush() override { calls.push_back("flush" + held()); }

  // Not owned. Null leaves the suffix off the entries; otherwise it has to be the mutex given to
  // set_inner_lock for the suffix to mean anything.
  std::mutex* lock = nullptr;
  std::vector<std::string> calls;

 private:
  /// " (locked)" when another thread cannot take the lock now.
  std::string held() const {
    if (lock == nullptr) return "";
    bool taken = false;
    // The probe needs its own thread: try_lock on a std::mutex by the thread that already holds it
    // is undefined. The join makes taken ready to read.
    std::thread probe([&] {
      taken = lock->try_lock();
      if (taken) lock->unlock();
    });
    probe.join();
    return taken ? " (free)" : " (locked)";
  }
};

using Calls = std::vector<std::string>;

/// What a recording console kept, as calls.
Calls replayed(const RecordingConsole& kept) {
  Inner out;
  kept.replay(out);
  return out.calls;
}

TEST(RoutedConsole, TurnsOutputAsideAndBack) {
  Inner inner;
  RoutedConsole routed(inner);
  RecordingConsole aside({false, 25, 80});
  routed.print("before ");
  {
    OutputAside kept(routed, &aside);
    routed.print("kept ");
    routed.eprintf("picnote: %s\n", "a.gif: not a GIF file");
  }
  routed.print_error("after\n");
  routed.printf("%d files\n", 3);
  EXPECT_EQ(inner.calls,
            (Calls{"out:before ", "err:after\n", "out:3 files\n"}));
  EXPECT_EQ(replayed(aside),
            (Calls{"out:kept ", "err:picnote: a.gif: not a GIF file\n"}));
  EXPECT_EQ(&routed.inner(), &inner);
}

TEST(RoutedConsole, ARouteEndsWithItsScopeAndGivesBackTheOneBefore) {
  Inner inner;
  RoutedConsole routed(inner);
  RecordingConsole outer({false, 25, 80});
  RecordingConsole nested({false, 25, 80});
  {
    OutputAside to_outer(routed, &outer);
    routed.print("outer ");
    {
      OutputAside to_nested(routed, &nested);
      routed.print("nested ");
      // A route back to the inner console, for a while, nests the same way.
      OutputAside to_inner(routed, nullptr);
      routed.print("straight ");
    }
    EXPECT_EQ(routed.route(), &outer);
    try {
      OutputAside thrown_past(routed, &nested);
      routed.print("before the throw ");
      throw std::runtime_error("a visit that ends the run");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(routed.route(), &outer) << "the route a throw left is gone";
    routed.print("outer again ");
  }
  EXPECT_EQ(routed.route(), nullptr);
  routed.print("inner");
  EXPECT_EQ(inner.calls, (Calls{"out:straight ", "out:inner"}));
  EXPECT_EQ(replayed(outer), (Calls{"out:outer outer again "}));
  EXPECT_EQ(replayed(nested), (Calls{"out:nested before the throw "}));
}

TEST(RoutedConsole, KeysCursorAndScreenStayTheInnerOnesWhileRoutedAside) {
  Inner inner;
  RoutedConsole routed(inner);
  RecordingConsole aside({true, 7, 9});
  const OutputAside kept(routed, &aside);
  inner.push_key('x');
  EXPECT_TRUE(routed.key_waiting());
  EXPECT_EQ(routed.take_key(), 'x');
  inner.push_key('y');
  EXPECT_EQ(routed.wait_for_key(), 'y');
  inner.push_key('z');
  EXPECT_EQ(routed.prompt_key(), 'z');
  routed.move_cursor(12, 4);
  EXPECT_EQ(inner.cursor_column(), 12);
  EXPECT_EQ(routed.cursor_column(), 12);
  EXPECT_EQ(routed.cursor_row(), 4);
  routed.clear_screen();
  EXPECT_EQ(routed.cursor_row(), 1);
  // The faces are the inner console's, not those of the aside.
  EXPECT_EQ(routed.plain(), inner.plain());
  EXPECT_EQ(routed.errors_on_screen(), inner.errors_on_screen());
  EXPECT_EQ(routed.rows(), ScreenConsole::kRows);
  EXPECT_EQ(routed.columns(), ScreenConsole::kColumns);
  EXPECT_EQ(routed.fits_pages_to_screen(), inner.fits_pages_to_screen());
  EXPECT_EQ(routed.progress_in_place(), inner.progress_in_place());
  EXPECT_TRUE(inner.calls.empty()) << "no output reached the inner console";
}

TEST(RoutedConsole, ProgressLineGoesStraightInUnderTheInnerLock) {
  struct Case {
    const char* what;
    bool routed_aside;
    bool with_lock;
    Calls calls;
  } cases[] = {
      {"no lock, not routed",
       false,
       false,
       {"progress:1/3 files", "erase", "flush"}},
      {"no lock, routed aside",
       true,
       false,
       {"progress:1/3 files", "erase", "flush"}},
      {"under the lock, routed aside",
       true,
       true,
       {"progress:1/3 files (locked)", "erase (locked)", "flush (locked)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Inner inner;
    std::mutex lock;
    if (c.with_lock) inner.lock = &lock;
    RoutedConsole routed(inner);
    RecordingConsole aside({false, 25, 80});
    std::optional<OutputAside> kept;
    if (c.routed_aside) kept.emplace(routed, &aside);
    if (c.with_lock) routed.set_inner_lock(&lock);
    routed.show_progress("1/3 files");
    routed.erase_progress();
    routed.flush();
    EXPECT_EQ(inner.calls, c.calls);
    EXPECT_EQ(aside.size(), 0u) << "the progress line is never kept aside";
    // The lock is let go after each call.
    ASSERT_TRUE(lock.try_lock());
    lock.unlock();
    // Without the lock again, nothing is held.
    routed.set_inner_lock(nullptr);
    inner.calls.clear();
    routed.flush();
    EXPECT_EQ(inner.calls, (Calls{c.with_lock ? "flush (free)" : "flush"}));
  }
}

}  // namespace
