#include "console/recording_console.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/screen_console.h"

namespace {

/// Notes every call that reaches it, as "out:TEXT" or "err:TEXT", so that a
/// test sees the order of the two streams and how the text was cut.
class CallLog : public ScreenConsole {
 public:
  void print(std::string_view text) override {
    calls.push_back("out:" + std::string(text));
  }
  void print_error(std::string_view text) override {
    calls.push_back("err:" + std::string(text));
  }
  std::vector<std::string> calls;
};

const RecordingConsole::Face kPipeFace{false, 25, 80};

using Calls = std::vector<std::string>;

TEST(RecordingConsole, ReplaysBothStreamsInTheOrderTheyCame) {
  RecordingConsole kept(kPipeFace);
  kept.print("\n\nPICNOTE V1.0\n");
  kept.printf(" \nCreating %s ", "a.gif");
  kept.eprintf("picnote: %s: %s\n", "a.gif", "not a GIF file");
  kept.print_error("");  // nothing to keep
  kept.print_error("picnote: b.gif: ends before its trailer\n");
  kept.print("Done.\n");
  EXPECT_EQ(kept.size(), 109u);

  CallLog out;
  kept.replay(out);
  // A run of text for one stream is written in one call; the streams take
  // turns as they did when the text came.
  EXPECT_EQ(out.calls, (Calls{"out:\n\nPICNOTE V1.0\n \nCreating a.gif ",
                              "err:picnote: a.gif: not a GIF file\n"
                              "picnote: b.gif: ends before its trailer\n",
                              "out:Done.\n"}));

  // Replay leaves what was kept; clear forgets it.
  CallLog again;
  kept.replay(again);
  EXPECT_EQ(again.calls, out.calls);
  kept.clear();
  EXPECT_EQ(kept.size(), 0u);
  CallLog none;
  kept.replay(none);
  EXPECT_TRUE(none.calls.empty());
  kept.print("after");
  kept.replay(none);
  EXPECT_EQ(none.calls, (Calls{"out:after"}));
}

TEST(RecordingConsole, HandOverAppendsInOrderAndLeavesItselfEmpty) {
  RecordingConsole visit(kPipeFace);
  RecordingConsole entry(kPipeFace);
  entry.print("loop said ");
  visit.print("first ");
  visit.print_error("problem\n");
  visit.print("last\n");
  visit.hand_over_to(entry);
  EXPECT_EQ(visit.size(), 0u);
  EXPECT_EQ(entry.size(), 29u);
  CallLog emptied;
  visit.replay(emptied);
  EXPECT_TRUE(emptied.calls.empty());

  CallLog out;
  entry.replay(out);
  EXPECT_EQ(out.calls,
            (Calls{"out:loop said first ", "err:problem\n", "out:last\n"}));

  // The console handed over from takes text again, from nothing.
  visit.print_error("next file\n");
  visit.hand_over_to(entry);
  CallLog then;
  entry.replay(then);
  EXPECT_EQ(then.calls, (Calls{"out:loop said first ", "err:problem\n",
                               "out:last\n", "err:next file\n"}));
}

TEST(RecordingConsole, GrowthHookRunsOncePastTheLimitAndIsNotEnteredAgain) {
  RecordingConsole kept(kPipeFace);
  CallLog out;
  int calls = 0;
  kept.on_growth_past(10, [&] {
    ++calls;
    // What the hook itself says is kept, not a reason to call it again.
    kept.print("<hook>");
    kept.replay(out);
    kept.clear();
  });
  kept.print("0123456789");  // 10 bytes: not past the limit
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(out.calls.empty());
  kept.print_error("!");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(out.calls, (Calls{"out:0123456789", "err:!", "out:<hook>"}));
  EXPECT_EQ(kept.size(), 0u);

  // Written out and cleared, the count starts again.
  kept.print("abcdefghij");
  EXPECT_EQ(calls, 1);
  kept.print("k");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(out.calls.back(), "out:abcdefghijk<hook>");
}

TEST(RecordingConsole, AHookThatKeepsTheTextIsCalledForEachPieceAfter) {
  RecordingConsole kept(kPipeFace);
  std::vector<std::size_t> sizes;
  kept.on_growth_past(4, [&] { sizes.push_back(kept.size()); });
  kept.print("abc");
  kept.print("de");
  kept.print_error("f");
  kept.print("");
  kept.print("g");
  EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 6, 7}));
}

TEST(RecordingConsole, HandOverIntoAConsoleWithAHookGrowsIt) {
  RecordingConsole visit(kPipeFace);
  RecordingConsole watched(kPipeFace);
  int calls = 0;
  watched.on_growth_past(5, [&] { ++calls; });
  visit.print("123");
  visit.print_error("456");
  visit.hand_over_to(watched);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(watched.size(), 6u);
}

TEST(RecordingConsole, ShowsTheFaceItStandsForAndNeverWaits) {
  struct Case {
    RecordingConsole::Face face;
  } cases[] = {{{false, 25, 80}}, {{true, 50, 132}}};
  for (const Case& c : cases) {
    RecordingConsole kept(c.face);
    EXPECT_EQ(kept.errors_on_screen(), c.face.errors_on_screen);
    EXPECT_EQ(kept.rows(), c.face.rows);
    EXPECT_EQ(kept.columns(), c.face.columns);
    EXPECT_TRUE(kept.plain());
    EXPECT_FALSE(kept.key_waiting());
    EXPECT_EQ(kept.wait_for_key(), 13);
    EXPECT_EQ(kept.take_key(), 13);
    kept.move_cursor(30, 10);
    EXPECT_EQ(kept.cursor_column(), 1);
    EXPECT_EQ(kept.cursor_row(), 1);
    kept.clear_screen();
    EXPECT_EQ(kept.size(), 0u);
  }
}

TEST(RecordingConsole, MarksCutTheTextBetweenFilesAndOutliveWritingOut) {
  // Three files' output, marked after each; the same stream runs across the
  // marks, which must still cut it.
  RecordingConsole kept(kPipeFace);
  kept.print("Creating a.gif ");
  kept.print("\n");
  const std::size_t after_a = kept.mark();
  kept.print("Creating b.gif ");
  kept.print_error("picnote: b.gif: not a GIF file\n");
  const std::size_t after_b = kept.mark();
  // What came so far is written out (a long output, straight through); the
  // marks taken before still count.
  CallLog through;
  kept.write_out(through);
  EXPECT_EQ(through.calls,
            (Calls{"out:Creating a.gif \n", "out:Creating b.gif ",
                   "err:picnote: b.gif: not a GIF file\n"}));
  kept.print("Creating c.gif ");
  const std::size_t after_c = kept.mark();

  RecordingConsole batch(kPipeFace);
  kept.hand_over_to(batch);
  const struct {
    std::size_t from, to;
    Calls calls;
  } cases[] = {
      {0, after_a, {}},        // written out already
      {after_a, after_b, {}},  // so too
      {after_b, after_c, {"out:Creating c.gif "}},
      {0, after_c, {"out:Creating c.gif "}},
      {after_c, after_c, {}},
  };
  for (const auto& c : cases) {
    CallLog out;
    batch.replay(out, c.from, c.to);
    EXPECT_EQ(out.calls, c.calls) << c.from << " to " << c.to;
  }

  RecordingConsole fresh(kPipeFace);
  fresh.print("one ");
  const std::size_t one = fresh.mark();
  fresh.print("two ");
  const std::size_t two = fresh.mark();
  CallLog first, second;
  fresh.replay(first, 0, one);
  fresh.replay(second, one, two);
  EXPECT_EQ(first.calls, Calls{"out:one "});
  EXPECT_EQ(second.calls, Calls{"out:two "});
}

}  // namespace
