// The reading of a page's examples, links and headings that the test of
// README.md and docs/ relies on: a rule read wrongly would let a false
// example pass or run text that is no example.

#include "support/markdown_examples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BlockCase {
  const char* what;
  const char* page;
  std::vector<ShownCommand> commands;  ///< Of the one block expected.
};

class ExampleBlockReading : public testing::TestWithParam<BlockCase> {};

TEST_P(ExampleBlockReading, FindsTheCommandsAndTheirOutput) {
  const BlockCase& c = GetParam();
  const std::vector<ExampleBlock> blocks = example_blocks(c.page);
  ASSERT_EQ(blocks.size(), 1U) << c.what;
  ASSERT_EQ(blocks[0].commands.size(), c.commands.size()) << c.what;
  for (std::size_t i = 0; i < c.commands.size(); ++i) {
    EXPECT_EQ(blocks[0].commands[i].line, c.commands[i].line) << c.what;
    EXPECT_EQ(blocks[0].commands[i].command, c.commands[i].command) << c.what;
    EXPECT_EQ(blocks[0].commands[i].output, c.commands[i].output) << c.what;
    EXPECT_EQ(blocks[0].commands[i].status, c.commands[i].status) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExampleBlockReading,
    testing::Values(
        BlockCase{"output up to the blank line before the next command",
                  "Text:\n\n    $ a\n\n\n    X\n\n    Y\n\n    $ b\n    Z\n",
                  {{3, "a", "\n\nX\n\nY\n", 0}, {10, "b", "Z\n", 0}}},
        BlockCase{"commands on consecutive lines show nothing",
                  "\n    $ a\n    $ b   # a comment\n",
                  {{2, "a", "", 0}, {3, "b   # a comment", "", 0}}},
        BlockCase{"a line ending in |, \\ or && goes on",
                  "\n    $ a |\n        b \\\n      c &&\n    d\n    out\n",
                  {{2, "a |\n    b \\\n  c &&\nd", "out\n", 0}}},
        BlockCase{"the stated status, words after it allowed",
                  "\n    $ a   # exit status 2\n    $ b # exit status 3 here\n",
                  {{2, "a   # exit status 2", "", 2},
                   {3, "b # exit status 3 here", "", 3}}},
        BlockCase{"a block nested in a list keeps its own indent",
                  "- item\n\n        $ a\n          cont\n",
                  {{3, "a", "  cont\n", 0}}},
        BlockCase{"text after the block ends it",
                  "\n    $ a\n    out\n\nprose\n\n    plain code\n",
                  {{2, "a", "out\n", 0}}}));

TEST(ExampleBlocks, CodeWithoutAPromptIsNoExample) {
  EXPECT_TRUE(example_blocks("\n    sudo make install\n    x $ y\n").empty());
  EXPECT_TRUE(example_blocks("prose\n    $ a\n").empty())
      << "an indented line right after prose continues the paragraph";
}

TEST(ExampleBlocks, DirectivesGoToTheNextBlockOnly) {
  const std::vector<ExampleBlock> blocks = example_blocks(
      "<!-- examples: setup: mkdir d -->\n"
      "<!-- examples: setup: touch d/x -->\n\n"
      "    $ ls d\n    x\n\n"
      "<!-- examples: not run: needs a terminal -->\n\n"
      "    $ top\n\n"
      "    $ true\n");
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(blocks[0].setup, (std::vector<std::string>{"mkdir d", "touch d/x"}));
  EXPECT_FALSE(blocks[0].not_run_reason);
  EXPECT_EQ(blocks[1].not_run_reason, "needs a terminal");
  EXPECT_TRUE(blocks[1].setup.empty());
  EXPECT_EQ(blocks[1].commands.size(), 2U) << "one block, both commands";
}

TEST(ExampleBlocks, SectionsCountTheLevelTwoHeadings) {
  const std::vector<ExampleBlock> blocks = example_blocks(
      "# Page\n\n    $ a\n\n## One\n\n    $ b\n\n### Sub\n\n    $ c\n\n"
      "## Two\n\n    $ d\n");
  ASSERT_EQ(blocks.size(), 4U);
  EXPECT_EQ(blocks[0].section, 0);
  EXPECT_EQ(blocks[1].section, 1);
  EXPECT_EQ(blocks[2].section, 1);
  EXPECT_EQ(blocks[2].heading, "One");
  EXPECT_EQ(blocks[3].section, 2);
  EXPECT_EQ(blocks[3].heading, "Two");
}

TEST(PageLinks, LeaveOutCodeBlocksAndCodeSpans) {
  const std::vector<PageLink> links = page_links(
      "See [a](docs/a.md#x) and `[b](b.md)`.\n\n    [c](c.md)\n\n"
      "```\n[d](d.md)\n```\n- [e](#e) [f](http://f)\n");
  ASSERT_EQ(links.size(), 3U);
  EXPECT_EQ(links[0].target, "docs/a.md#x");
  EXPECT_EQ(links[0].line, 1);
  EXPECT_EQ(links[1].target, "#e");
  EXPECT_EQ(links[2].target, "http://f");
  EXPECT_EQ(links[2].line, 8);
}

TEST(HeadingAnchors, AreGitHubsSlugs) {
  const std::set<std::string> anchors = heading_anchors(
      "# PICNOTE\n## Stripping metadata (`--strip`)\n"
      "### Scripts (`-q`, `--files-from`, exit status)\n"
      "## Files side by side (`-j`, `--jobs`)\n## Notes\n## Notes\n"
      "#hashtag\n    # code\n");
  EXPECT_EQ(anchors, (std::set<std::string>{
                         "picnote", "stripping-metadata---strip",
                         "scripts--q---files-from-exit-status",
                         "files-side-by-side--j---jobs", "notes", "notes-1"}));
}

TEST(TrailingBlanks, AreLeftOutOfEveryLine) {
  EXPECT_EQ(without_trailing_blanks("a  \n \nb\r\nc\t"), "a\n\nb\nc");
}

}  // namespace
