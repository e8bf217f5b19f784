#include "commands/dry_run_report.h"

#include <gtest/gtest.h>

namespace {

TEST(WithThousands, PutsACommaBetweenEachThreeDigits) {
  const struct {
    std::uint64_t n;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {1204, "1,204"},
               {999999, "999,999"},
               {1000000, "1,000,000"},
               {12345678, "12,345,678"}};
  for (const auto& c : cases) EXPECT_EQ(with_thousands(c.n), c.text) << c.n;
}

TEST(DryRunLine, SaysWhatTheCopyWouldBe) {
  const struct {
    DryRunOutcome outcome;
    const char* line;
  } cases[] = {
      {{"a.gif", true, 3, 1, 1, 9000, 7796}, "a.gif: unchanged\n"},
      {{"a.gif", false, 3, 1, 1, 9000, 7796},
       "would write a.gif: comments 3 -> 1, XMP removed, 1,204 bytes less\n"},
      {{"b.gif", false, 0, 1, 0, 100, 112},
       "would write b.gif: comments 0 -> 1, 12 bytes more\n"},
      {{"b.gif", false, 1, 1, 0, 100, 101},
       "would write b.gif: comments 1 -> 1, 1 byte more\n"},
      {{"c.gif", false, 0, 0, 0, 50, 50},
       "would write c.gif: comments 0 -> 0, same size\n"},
      {{"d.gif", false, 2, 0, 2, 2000000, 1000},
       "would write d.gif: comments 2 -> 0, XMP removed, 1,999,000 bytes "
       "less\n"},
      {{"e.gif", false, 1, 1, 0, 100, 500, 0, true},
       "would write e.gif: comments 1 -> 1, XMP written, 400 bytes more\n"},
      {{"e.gif", false, 0, 0, 0, 500, 480, 1, true},
       "would write e.gif: comments 0 -> 0, XMP replaced, 20 bytes less\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(dry_run_line(c.outcome), c.line);
}

}  // namespace
