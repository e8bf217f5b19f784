#include "run/command_line_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// The line read from words as a shell would pass them, each word as
/// "option", "option=VALUE", "switch" or "name" in the order taken.
std::vector<std::string> words_by_kind(std::vector<const char*> argv) {
  argv.insert(argv.begin(), "picnote");
  const CommandLine line =
      read_command_line(static_cast<int>(argv.size()), argv.data());
  std::vector<std::string> kinds;
  for (const LongWord& word : line.options) {
    std::string told = word.option ? std::string(word.option->long_name)
                                   : "unknown " + std::string(word.text);
    if (word.has_value) told += "=" + std::string(word.value);
    kinds.push_back(told);
  }
  for (const Switch* sw : line.switches) kinds.push_back(sw->text);
  for (std::string_view name : line.names)
    kinds.push_back("name " + std::string(name));
  return kinds;
}

struct WordsCase {
  std::vector<const char*> argv;
  std::vector<std::string> kinds;
};

class CommandLineWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(CommandLineWordsTest, SortsEachWordByKind) {
  EXPECT_EQ(words_by_kind(GetParam().argv), GetParam().kinds);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineWordsTest,
    ::testing::Values(
        // A value is the next word whatever it looks like.
        WordsCase{{"--comment", "-q", "a.gif"}, {"--comment=-q", "name a.gif"}},
        WordsCase{{"--comment=x", "a.gif"}, {"--comment=x", "name a.gif"}},
        // A short option takes its value joined or as the next word.
        WordsCase{{"-j4", "-j", "2"}, {"--jobs=4", "--jobs=2"}},
        WordsCase{{"-q", "/f", "a.gif", "CAT"},
                  {"--quiet", "/f", "name a.gif", "name CAT"}},
        // After "--" every word is a name; "-" alone is a name anyway.
        WordsCase{{"--", "-q", "/f"}, {"name -q", "name /f"}},
        WordsCase{{"-", "out.gif"}, {"name -", "name out.gif"}},
        // A dash word that is no option is kept, to be refused by name.
        WordsCase{{"-v", "--colour"}, {"unknown -v", "unknown --colour"}},
        // An empty word after the source leaves no slot behind.
        WordsCase{{"a.gif", "", "b.gif"}, {"name a.gif", "name b.gif"}},
        WordsCase{{"", "b.gif"}, {"name ", "name b.gif"}}));

TEST(CommandLineWords, HoldsAnOptionOnlyWithoutAValue) {
  std::vector<const char*> argv = {"picnote", "--overwrite", "--strip=all"};
  const CommandLine line =
      read_command_line(static_cast<int>(argv.size()), argv.data());
  EXPECT_TRUE(line.holds("--overwrite"));
  EXPECT_FALSE(line.holds("--strip"));
  EXPECT_FALSE(line.holds("--quiet"));
  EXPECT_FALSE(line.bare);
  std::vector<const char*> bare = {"picnote"};
  EXPECT_TRUE(read_command_line(1, bare.data()).bare);
}

}  // namespace
