// The shell completion files of completions/: bash's function is called
// with the words of a command line; zsh and fish, when installed, complete
// a typed line in a tmux pane. And `cmake --install` puts the files where
// the shells look for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

// Ends in a slash because the tests append bare file names to it.
const std::string kCompletions =
    std::string(PICNOTE_SOURCE_DIR) + "/completions/";

/// A folder of names to complete: GIFs in three cases of the extension, a
/// text file, a GIF whose name has a blank and one that begins with "-",
/// and a folder.
void make_names(const TempDir& dir) {
  // Each file gets the same six bytes, note.txt included, so a reply without note.txt shows that
  // the choice was made by the name's ending and not by the content.
  for (const char* name : {"a.gif", "B.GIF", "c.Gif", "note.txt",
                           "with space.gif", "-x.gif", "sub/x.gif"}) {
    dir.write(name, "GIF89a");
  }
}

// Sorts by byte value: "-" comes before capitals and capitals before small letters, so "-x.gif",
// "B.GIF", "a.gif" is in order. Expected lists have to be written that way. Empty text gives an
// empty list, and the newline after the last line adds no entry.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

/// What bash's completion function offers for the words, the last one being
/// completed, in the folder dir; sorted.
std::vector<std::string> bash_replies(const std::string& dir,
                                      const std::vector<std::string>& words) {
  // The words become a bash array and COMP_CWORD the index of its last element: {"picnote", "/d",
  // ""} gives 2. The empty word must therefore survive as an element, which is why each word is
  // quoted on its own. words must not be empty, or the subtraction below wraps round.
  std::string array;
  for (const std::string& word : words) array += " " + shell_quote(word);
  // The function is called directly, as bash would after Tab, and leaves its offers in COMPREPLY.
  // The count is tested before printf because printf without arguments still writes one empty
  // line, which would turn "nothing offered" into a list of one empty string.
  std::string script = "source " + shell_quote(kCompletions + "picnote.bash") +
                       "; COMP_WORDS=(" + array +
                       "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                       "; _picnote; ((${#COMPREPLY[@]})) && printf '%s\\n' "
                       "\"${COMPREPLY[@]}\"";
  // The script is quoted a second time to pass as the single argument of -c. Startup files are
  // kept out so that a person's own settings can't change the offers, and error output is joined
  // to the replies, so a message from a broken script fails even the cases that expect nothing.
  return sorted_lines(command_output("cd " + shell_quote(dir) +
                                     " && bash --norc --noprofile -c " +
                                     shell_quote(script) + " 2>&1"));
}

struct BashCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters and digits.
  const char* name;
  // The whole command line, from the program's name to the word being completed; a last word of ""
  // stands for a cursor after a blank.
  std::vector<std::string> words;
  std::vector<std::string> replies;  // sorted
};

// The folder belongs here too, since a GIF may lie inside it. Bash's replies name it "sub",
// without the slash that the typed cases further down expect on the screen.
const std::vector<std::string> kGifs = {"-x.gif", "B.GIF", "a.gif",
                                        "c.Gif",  "sub",   "with space.gif"};
const std::vector<std::string> kAll = {
    "-x.gif", "B.GIF", "a.gif", "c.Gif", "note.txt", "sub", "with space.gif"};

class BashCompletion : public testing::TestWithParam<BashCase> {};

TEST_P(BashCompletion, OffersWhatThePlaceOnTheLineTakes) {
  if (!have_tool("bash")) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  make_names(dir);
  const BashCase& c = GetParam();
  EXPECT_EQ(bash_replies(dir.path(), c.words), c.replies);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BashCompletion,
    testing::Values(
        BashCase{"SourceOfDisplayIsAGif", {"picnote", "/d", ""}, kGifs},
        BashCase{"SourceWithoutASwitchIsAGif", {"picnote", ""}, kGifs},
        BashCase{"SwitchInCapitals", {"picnote", "/D", "s"}, {"sub"}},
        BashCase{"InAFolder", {"picnote", "-i", "sub/"}, {"sub/x.gif"}},
        BashCase{"DestinationIsAnyFile", {"picnote", "/c", "a.gif", ""}, kAll},
        BashCase{"TextFileIsAnyFile",
                 {"picnote", "/c", "a.gif", "new.gif", "n"},
                 {"note.txt"}},
        BashCase{"NothingAfterTheTextFile",
                 {"picnote", "/c", "a.gif", "new.gif", "note.txt", ""},
                 {}},
        BashCase{"TextFileOfInPlaceIsAnyFile",
                 {"picnote", "/c", "--in-place", "a.gif", "n"},
                 {"note.txt"}},
        BashCase{"ExtractDestinationIsAnyFile",
                 {"picnote", "-e", "a.gif", "n"},
                 {"note.txt"}},
        BashCase{"NoFileForASearchString", {"picnote", "/f", "a.gif", ""}, {}},
        BashCase{"NoFileForASizeText", {"picnote", "/i", "a.gif", ""}, {}},
        BashCase{"NoSecondNameForDisplay", {"picnote", "/d", "a.gif", ""}, {}},
        BashCase{"LastSwitchCounts",
                 {"picnote", "/f", "/c", "a.gif", "n"},
                 {"note.txt"}},
        BashCase{"DashSwitches",
                 {"picnote", "-"},
                 {"--",          "--append",   "--charset",
                  "--comment",   "--dry-run",  "--files-from",
                  "--follow",    "--help",     "--in-place",
                  "--jobs",      "--json",     "--null",
                  "--overwrite", "--preserve", "--print0",
                  "--progress",  "--quiet",    "--recursive",
                  "--search-in", "--set-from", "--strip",
                  "--strip=all", "--sync",     "--version",
                  "--xmp",       "-0",         "-L",
                  "-c",          "-d",         "-e",
                  "-f",          "-h",         "-i",
                  "-j",          "-n",         "-p",
                  "-q",          "-r"}},
        BashCase{
            "XmpTakesAnyFile", {"picnote", "/c", "--xmp", "n"}, {"note.txt"}},
        BashCase{
            "XmpValueIsNoName",
            {"picnote", "/c", "--in-place", "--xmp", "note.txt", "a.gif", "n"},
            {"note.txt"}},
        BashCase{"LongOption", {"picnote", "--re"}, {"--recursive"}},
        BashCase{"CharsetOffersItsNames",
                 {"picnote", "--charset", ""},
                 {"auto", "cp437", "latin1", "utf-8"}},
        BashCase{"CharsetAfterEquals",
                 {"picnote", "--charset", "=", "l"},
                 {"latin1"}},
        BashCase{"CharsetValueIsNoName",
                 {"picnote", "/d", "--charset", "latin1", ""},
                 kGifs},
        BashCase{"SearchInOffersItsPlaces",
                 {"picnote", "/f", "--search-in", ""},
                 {"all", "comments", "plain_text", "xmp"}},
        BashCase{"SearchInAfterEquals",
                 {"picnote", "--search-in", "=", "x"},
                 {"xmp"}},
        BashCase{"SearchInValueIsNoName",
                 {"picnote", "/f", "--search-in", "xmp", ""},
                 kGifs},
        BashCase{"NoTextForAComment", {"picnote", "--comment", ""}, {}},
        BashCase{"NoFileForAJobCount", {"picnote", "/i", "--jobs", ""}, {}},
        BashCase{"NoFileForAShortJobCount", {"picnote", "/i", "-j", ""}, {}},
        BashCase{"JobCountIsNoName", {"picnote", "/d", "-j", "4", ""}, kGifs},
        BashCase{"JobCountJoinedOnIsNoName",
                 {"picnote", "/c", "-j8", "a.gif", "n"},
                 {"note.txt"}},
        BashCase{"JobCountAfterEqualsIsNoName",
                 {"picnote", "/c", "--jobs", "=", "8", "a.gif", "n"},
                 {"note.txt"}},
        BashCase{"CommentValueIsNoName",
                 {"picnote", "/c", "--comment", "hi", ""},
                 kGifs},
        BashCase{"CommentValueAfterEquals",
                 {"picnote", "/c", "--comment", "=", "hi", ""},
                 kGifs},
        BashCase{"FilesFromTakesAnyFile",
                 {"picnote", "--files-from", "n"},
                 {"note.txt"}},
        BashCase{"FilesFromAfterEquals",
                 {"picnote", "--files-from", "=", "n"},
                 {"note.txt"}},
        BashCase{"SetFromTakesAnyFile",
                 {"picnote", "/c", "--set-from", "n"},
                 {"note.txt"}},
        BashCase{"AfterTheEndOfOptionsOnlyNames",
                 {"picnote", "--", "-"},
                 {"-x.gif"}},
        BashCase{"SwitchWordIsNoName",
                 {"picnote", "-r", "-q", "-0", "-p", "--sync", "c"},
                 {"c.Gif"}}),
    [](const auto& info) { return info.param.name; });

// A lone "/" can begin a switch or an absolute path. The root differs between machines, so the
// test looks for certain entries instead of comparing the whole list; /tmp stands for the paths.
TEST(BashCompletion, SlashOffersTheSwitchesAndThePathsFromTheRoot) {
  if (!have_tool("bash")) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  std::vector<std::string> replies = bash_replies(dir.path(), {"picnote", "/"});
  for (const char* expected : {"/c", "/d", "/e", "/f", "/h", "/i", "/tmp"}) {
    EXPECT_NE(std::find(replies.begin(), replies.end(), expected),
              replies.end())
        << expected;
  }
}

// The other bash tests call _picnote themselves and would pass even if it were bound to no
// command; this one asks bash for the binding.
TEST(BashCompletion, IsRegisteredForPicnote) {
  if (!have_tool("bash")) GTEST_SKIP() << "bash is not installed";
  std::string script = "source " + shell_quote(kCompletions + "picnote.bash") +
                       "; complete -p picnote";
  EXPECT_EQ(command_output("bash --norc --noprofile -c " + shell_quote(script)),
            "complete -F _picnote picnote\n");
}

/// A line typed in an interactive shell and completed with Tab: what the
/// screen must then show, and what it must not.
struct TypedCase {
  // Typed without Enter; a blank at the end asks for the next word, none asks for the rest of the
  // last one.
  std::string line;
  // Fragments looked for one by one, so each shell may lay out its list in its own way.
  std::vector<std::string> shown;
  std::vector<std::string> not_shown;
};

/// Types each line into the pane's shell, presses Tab and checks the screen.
void check_typed(TmuxSession& pane, const std::vector<TypedCase>& cases) {
  for (const TypedCase& c : cases) {
    pane.keys("C-l");
    pane.type(c.line);
    pane.keys("Tab");
    for (const std::string& text : c.shown) {
      EXPECT_TRUE(pane.wait_for(text, 3000)) << c.line << ": " << text << "\n"
                                             << pane.screen_text();
    }
    if (!c.not_shown.empty()) {
      // Time for the shell to list what it would offer.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::string screen = pane.screen_text();
    for (const std::string& text : c.not_shown) {
      EXPECT_EQ(screen.find(text), std::string::npos)
          << c.line << ": " << text << "\n"
          << screen;
    }
    // The first Ctrl-C may only close the list a shell shows (fish's
    // pager), leaving the line for the next case to be typed after; a
    // second clears it, and on an empty line does nothing more than a new
    // prompt.
    pane.keys("C-c");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pane.keys("C-c");
  }
}

const std::vector<TypedCase> kTypedCases = {
    {"picnote /d ",
     {"a.gif", "B.GIF", "c.Gif", "sub/", "-x.gif"},
     {"note.txt"}},
    {"picnote /c a.gif ", {"a.gif", "note.txt", "sub/"}, {}},
    {"picnote --recu", {"picnote --recursive"}, {}},
    {"picnote -", {"-c", "-d", "-r", "-q"}, {}},
    {"picnote /D s", {"picnote /D sub/"}, {}},
    {"picnote --charset ", {"auto", "cp437", "latin1", "utf-8"}, {"a.gif"}},
    {"picnote /d --charset latin1 ", {"a.gif", "sub/"}, {"note.txt"}},
    {"picnote /f --search-in ", {"comments", "plain_text", "xmp"}, {"a.gif"}},
    {"picnote --jo", {"picnote --jobs"}, {}},
    {"picnote /d -j 4 ", {"a.gif", "sub/"}, {"note.txt"}},
    {"picnote /d -j4 ", {"a.gif", "sub/"}, {"note.txt"}},
    {"picnote /c -j 4 a.gif ", {"a.gif", "note.txt", "sub/"}, {}},
    {"picnote /c -r a.gif ", {"a.gif", "note.txt", "sub/"}, {}},
};

TEST(ZshCompletion, OffersWhatThePlaceOnTheLineTakes) {
  if (!have_tool("zsh")) GTEST_SKIP() << "zsh is not installed";
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  make_names(dir);
  TmuxSession pane(dir.path(), 120, 30);
  // exec puts zsh in the place of the pane's shell, and -f skips the user's startup files. The
  // setup typed next puts the completions folder first in fpath, ahead of any installed copy, and
  // compinit's -u keeps it from stopping to ask about directory permissions.
  pane.type("exec zsh -f");
  pane.keys("Enter");
  // -D: no dump file in the home directory.
  pane.type("PS1='zsh> '; fpath=(" + shell_quote(kCompletions) +
            " $fpath); autoload -Uz compinit; compinit -u -D; echo READY");
  pane.keys("Enter");
  // The newline matters: the typed command itself shows "echo READY" on the screen, and only the
  // output has READY at the start of a line. The test stops here if the setup failed, since the
  // typed cases would then mean nothing.
  ASSERT_TRUE(pane.wait_for("\nREADY")) << pane.screen_text();
  check_typed(pane, kTypedCases);
}

TEST(FishCompletion, OffersWhatThePlaceOnTheLineTakes) {
  if (!have_tool("fish")) GTEST_SKIP() << "fish is not installed";
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  make_names(dir);
  // Made before the pane starts, because the settings below name it relative to the pane's folder.
  // It also becomes one more folder that fish may offer, which no typed case forbids.
  dir.mkdir("fish-home");
  TmuxSession pane(dir.path(), 120, 30);
  // Its files in the temporary folder, no history.
  pane.type(
      "exec env XDG_CONFIG_HOME=fish-home XDG_DATA_HOME=fish-home "
      "fish --no-config --private");
  pane.keys("Enter");
  pane.type("source " + shell_quote(kCompletions + "picnote.fish") +
            "; echo READY");
  pane.keys("Enter");
  ASSERT_TRUE(pane.wait_for("\nREADY")) << pane.screen_text();
  // A copy, so that the case added for fish doesn't reach the zsh test.
  std::vector<TypedCase> cases = kTypedCases;
  cases.push_back({"picnote --comment ", {}, {"a.gif"}});
  check_typed(pane, cases);
}

TEST(CompletionInstall, CmakeInstallPutsTheFilesWhereTheShellsLook) {
  if (!have_tool("cmake")) GTEST_SKIP() << "cmake is not installed";
  TempDir dir;
  // The folder that holds the program is taken for the build tree, which is where cmake --install
  // looks for its install script.
  std::string build = std::filesystem::path(PICNOTE_BINARY).parent_path();
  std::string log =
      command_output("cmake --install " + shell_quote(build) + " --prefix " +
                     shell_quote(dir.at("usr")) + " 2>&1");
  // On the left the place below the temporary folder, whose "usr" is the install prefix; on the
  // right the source in completions/. For zsh and fish these are the vendor folders.
  const std::pair<const char*, const char*> installed[] = {
      {"usr/share/bash-completion/completions/picnote", "picnote.bash"},
      {"usr/share/zsh/vendor-completions/_picnote", "_picnote"},
      {"usr/share/fish/vendor_completions.d/picnote.fish", "picnote.fish"},
  };
  for (const auto& [path, source] : installed) {
    // Contents are compared, so an empty or outdated copy fails as well; the install log is shown
    // to explain a failure.
    EXPECT_EQ(dir.read(path), read_file(kCompletions + source)) << path << "\n"
                                                                << log;
  }
  EXPECT_TRUE(dir.exists("usr/bin/picnote")) << log;
}

}  // namespace
