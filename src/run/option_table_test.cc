// The table of options, and the files kept beside it by hand that must
// name what it holds: the bash, zsh and fish completions (completions/) and
// the manual's option list (docs/picnote.1). Each file is read for the
// option words it offers; a row missing from one, or a word no row has,
// is told with the row or the word.

#include "run/option_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string source_file(const std::string& path) {
  std::ifstream in(std::string(PICNOTE_SOURCE_DIR) + "/" + path,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The option words of text: "/c", "-j", "--jobs", "--strip=all", "--".
std::vector<std::string> option_words(const std::string& text) {
  static const std::regex kWord(
      R"((^|[\s"'(|=])(--([a-z0-9][a-z0-9-]*(=[a-z]+)?)?|-[A-Za-z0-9?]|/[a-z?])(?=$|[\s"'),|:=;]))");
  std::vector<std::string> words;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kWord);
       it != std::sregex_iterator(); ++it) {
    words.push_back((*it)[2]);
  }
  return words;
}

/// The words between the quotes of a shell variable set to a quoted list:
/// _picnote_switches='/c /e ...'.
std::vector<std::string> quoted_value(const std::string& text,
                                      const std::string& variable) {
  const std::size_t at = text.find(variable + "='");
  if (at == std::string::npos) return {};
  const std::size_t start = at + variable.size() + 2;
  return option_words(text.substr(start, text.find('\'', start) - start));
}

/// What bash offers: the words of its two lists.
std::set<std::string> bash_offers(const std::string& text) {
  std::set<std::string> words;
  for (const char* list : {"_picnote_switches", "_picnote_long_options"}) {
    for (const std::string& word : quoted_value(text, list)) words.insert(word);
  }
  return words;
}

/// What zsh offers: the names before the descriptions of its two arrays.
std::set<std::string> zsh_offers(const std::string& text) {
  std::set<std::string> words;
  bool in_array = false;
  for (const std::string& line : lines_of(text)) {
    if (line.ends_with("switches=(") || line.ends_with("long_options=(")) {
      in_array = true;
    } else if (in_array && line.find_first_not_of(' ') != std::string::npos &&
               line[line.find_first_not_of(' ')] == ')') {
      in_array = false;
    } else if (in_array) {
      const std::size_t quote = line.find('\'');
      words.insert(line.substr(quote + 1, line.find(':') - quote - 1));
    }
  }
  return words;
}

/// What fish offers where a switch goes: the words of -a and -l, and the
/// slash switches its loop makes.
std::set<std::string> fish_offers(const std::string& text) {
  static const std::regex kArgument(R"(-a '([^']*)')");
  static const std::regex kLong(R"( -l ([a-z0-9-]+))");
  std::set<std::string> words;
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with("for switch in ")) {
      std::istringstream letters(line.substr(14));
      for (std::string letter; letters >> letter;) words.insert("/" + letter);
    }
    if (line.find("-n __picnote_wants_switch") == std::string::npos) continue;
    std::smatch match;
    if (std::regex_search(line, match, kLong)) {
      words.insert("--" + match[1].str());
    } else if (std::regex_search(line, match, kArgument) &&
               match[1].str().find('$') == std::string::npos) {
      words.insert(match[1].str());
    }
  }
  return words;
}

/// What the manual lists: the option words of the heads (.TP) of its
/// COMMANDS section, with the man escapes of dashes and fonts taken out.
std::set<std::string> manual_lists(const std::string& text) {
  static const std::regex kFont(R"(\\f[BIRP])");
  std::set<std::string> words;
  bool in_commands = false;
  bool head_next = false;
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with(".SH")) in_commands = line == ".SH COMMANDS";
    if (!in_commands) continue;
    if (head_next) {
      std::string plain = std::regex_replace(line, kFont, "");
      for (std::size_t at; (at = plain.find("\\-")) != std::string::npos;) {
        plain.replace(at, 2, "-");
      }
      for (const std::string& word : option_words(plain)) words.insert(word);
    }
    head_next = line == ".TP";
  }
  return words;
}

/// Whether word is one the table has: a switch, an option's short or long
/// name, an option with the one value it takes after "=", or the end of
/// the options.
bool table_has(const std::string& word) {
  if (word == kEndOfOptions) return true;
  for (const Switch& sw : switch_rows()) {
    if (word == sw.text || word == sw.dash_text) return true;
  }
  for (const OptionRow& row : option_rows()) {
    if (word == row.long_name || word == row.short_name) return true;
    if (row.value == OptionValue::kAfterEqualsOnly &&
        word == std::string(row.long_name) + "=" + std::string(row.value_name))
      return true;
  }
  return false;
}

/// A file kept by hand and the option words it names.
struct HeldFile {
  std::string path;
  std::set<std::string> words;
  /// The shells complete no "?": it is a wildcard, typed quoted.
  bool lists_help_question = true;
};

/// What is wrong between the table and the file: each row whose name the
/// file lacks, each word of the file that no row has.
std::vector<std::string> differences(const HeldFile& file) {
  std::vector<std::string> told;
  auto want = [&](std::string_view row, std::string_view word) {
    if (!file.words.contains(std::string(word))) {
      told.push_back("row " + std::string(row) + ": " + file.path +
                     " lacks " + std::string(word));
    }
  };
  for (const OptionRow& row : option_rows()) {
    want(row.long_name, row.long_name);
    if (!row.short_name.empty()) want(row.long_name, row.short_name);
  }
  for (const Switch& sw : switch_rows()) {
    if (!file.lists_help_question && std::string_view(sw.text) == "/?") {
      continue;
    }
    want(sw.text, sw.text);
    want(sw.text, sw.dash_text);
  }
  for (const std::string& word : file.words) {
    if (!table_has(word)) {
      told.push_back(file.path + " names " + word +
                     ", which no row of the table has");
    }
  }
  return told;
}

std::vector<HeldFile> held_files() {
  return {
      {"completions/picnote.bash",
       bash_offers(source_file("completions/picnote.bash")), false},
      {"completions/_picnote", zsh_offers(source_file("completions/_picnote")),
       false},
      {"completions/picnote.fish",
       fish_offers(source_file("completions/picnote.fish")), false},
      {"docs/picnote.1", manual_lists(source_file("docs/picnote.1"))},
  };
}

TEST(OptionTable, CompletionsAndManualNameEveryOptionOfTheTableAndNoOther) {
  for (const HeldFile& file : held_files()) {
    ASSERT_FALSE(file.words.empty()) << file.path << " was not read";
    EXPECT_EQ(differences(file), std::vector<std::string>()) << file.path;
  }
}

TEST(OptionTable, AFileThatLacksARowOrNamesAnOptionOfNoneIsTold) {
  HeldFile bash = held_files()[0];
  bash.words.erase("--sync");
  bash.words.erase("-j");
  bash.words.insert("--colour");
  EXPECT_EQ(differences(bash),
            (std::vector<std::string>{
                "row --jobs: completions/picnote.bash lacks -j",
                "row --sync: completions/picnote.bash lacks --sync",
                "completions/picnote.bash names --colour, which no row of the "
                "table has"}));
}

/// The lines of a completion file that list the options whose value is
/// the next word, for the count of names to pass over it: those that name
/// --comment and --files-from (comments left out).
std::vector<std::string> value_lists(const std::string& text) {
  std::vector<std::string> lists;
  for (const std::string& line : lines_of(text)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '#') continue;
    if (line.find("--comment") != std::string::npos &&
        line.find("--files-from") != std::string::npos) {
      lists.push_back(line);
    }
  }
  return lists;
}

TEST(OptionTable, CompletionsPassOverTheValueOfEveryOptionThatTakesOne) {
  std::set<std::string> taking;
  for (const OptionRow& row : option_rows()) {
    if (row.value != OptionValue::kRequired) continue;
    taking.insert(std::string(row.long_name));
    if (!row.short_name.empty()) taking.insert(std::string(row.short_name));
  }
  for (const char* path : {"completions/picnote.bash", "completions/_picnote",
                           "completions/picnote.fish"}) {
    const std::vector<std::string> lists = value_lists(source_file(path));
    ASSERT_EQ(lists.size(), 1U) << path;
    const std::vector<std::string> words = option_words(lists[0]);
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()), taking)
        << path << ": " << lists[0];
  }
}

/// The rows' own rules: names unique and well formed, a value named where
/// one is taken, a note where the help tells one.
TEST(OptionTable, RowsAreWellFormed) {
  std::set<std::string_view> names;
  for (const OptionRow& row : option_rows()) {
    EXPECT_TRUE(row.long_name.starts_with("--")) << row.long_name;
    EXPECT_TRUE(names.insert(row.long_name).second) << row.long_name;
    if (!row.short_name.empty()) {
      EXPECT_EQ(row.short_name.size(), 2U) << row.long_name;
      EXPECT_TRUE(names.insert(row.short_name).second) << row.short_name;
      EXPECT_EQ(short_option_of(row.short_name), &row) << row.short_name;
    }
    EXPECT_EQ(option_named(row.long_name), &row) << row.long_name;
    EXPECT_EQ(row.value == OptionValue::kNone, row.value_name.empty())
        << row.long_name;
    EXPECT_EQ(row.head == NoteHead::kNone, row.note.empty()) << row.long_name;
    EXPECT_NE(row.apply, nullptr) << row.long_name;
  }
  EXPECT_EQ(option_named("--jobs")->short_name, "-j");
  EXPECT_EQ(short_option_of("-j8"), option_named("--jobs"));
  EXPECT_EQ(short_option_of("-r8"), nullptr);
  EXPECT_EQ(short_option_of("-x"), nullptr);
}

}  // namespace
