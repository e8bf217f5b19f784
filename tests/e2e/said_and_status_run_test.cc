// What the built binary says and the status it ends with, where a script
// reads both: a named source that is missing or no file, with and without
// -q; grep's rule for a quiet search that finds a file after an error; a
// line read once, so that the word after --comment is the comment whatever
// it looks like; the messages of a destination forgotten and of a search
// string typed without quotes; the search heading in Unicode capitals.
// Each case gives the whole standard output, standard error, the status and
// the files written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/folder_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/padded_name.h"
#include "support/record_line.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace {

std::string harbour_gif(const std::string& comment = "Harbour at dawn") {
  return GifBytes::header("89a", 16, 8, 0x81)
      .comment(comment)
      .image()
      .trailer()
      .str();
}

const std::string kCafe = "caf\xC3\xA9 au lait";
const std::string kCafeGif =
    GifBytes::header("89a", 5, 4).comment(kCafe).image().trailer().str();
const std::string kSisyphusGif =
    GifBytes::header("89a", 3, 2)
        .comment("\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3")
        .image()
        .trailer()
        .str();

/// The folder every case starts from: three GIFs, one file that is no GIF,
/// a directory named like a GIF, a list of two of the GIFs and one of a
/// missing name and a GIF.
const FolderEntries kFolder = {
    {"a.gif", harbour_gif()},          {"cafe.gif", kCafeGif},
    {"greek.gif", kSisyphusGif},       {"bad.gif", "hello, no GIF here\n"},
    {"somedir", kDirectoryEntry},      {"pics.gif", kDirectoryEntry},
    {"list.txt", "a.gif\ncafe.gif\n"}, {"gone.txt", "gone.gif\na.gif\n"},
};

struct SaidCase {
  const char* what;
  std::vector<std::string> args;
  std::string out;  ///< the whole standard output, banner and all
  std::string err;
  int status;
  /// Files written by the run; all others stay as they were.
  FolderEntries written = {};
};

void PrintTo(const SaidCase& c, std::ostream* os) {
  *os << c.what;
}

void check_said_case(const SaidCase& c) {
  TempDir dir;
  for (const auto& [name, value] : kFolder) {
    if (value == kDirectoryEntry) {
      dir.mkdir(name);
    } else {
      dir.write(name, value);
    }
  }
  const BinaryRun run = run_in(dir, c.args);
  EXPECT_EQ(run.out, c.out) << describe(run);
  EXPECT_EQ(run.err, c.err) << describe(run);
  EXPECT_EQ(run.exit_status, c.status) << describe(run);
  const std::string differences = folder_differences(
      with_entries(kFolder, c.written), tree_snapshot(dir.path()));
  EXPECT_TRUE(differences.empty()) << "the folder after the run:\n"
                                   << differences;
}

const std::string kNoSuch = "picnote: nosuch.gif: No such file or directory\n";
const std::string kNotGif = "picnote: bad.gif: not a GIF file\n";
const std::string kNotGifScreen =
    padded("bad.gif") + " is not recognized as GIF format.";

// -q leaves out the banner and the closing words, never the line that
// names a file in trouble nor the status it gives.
class MissingSourceRun : public testing::TestWithParam<SaidCase> {};

TEST_P(MissingSourceRun, FailsWithItsLineQuietOrNot) {
  check_said_case(GetParam());
}

const SaidCase kMissingSourceCases[] = {
    {"info", {"/i", "nosuch.gif"}, kBanner + "No files found.\n", kNoSuch, 2},
    {"info, quiet", {"-q", "/i", "nosuch.gif"}, "", kNoSuch, 2},
    {"copy",
     {"/c", "nosuch.gif", "out.gif"},
     kBanner + "No files found.\n \nDone.\n",
     kNoSuch,
     2},
    {"copy, quiet", {"-q", "/c", "nosuch.gif", "out.gif"}, "", kNoSuch, 2},
    {"a directory",
     {"/i", "somedir"},
     kBanner + "No files found.\n",
     "picnote: somedir: Is a directory\n",
     2},
    {"a directory, quiet",
     {"-q", "/i", "somedir"},
     "",
     "picnote: somedir: Is a directory\n",
     2},
    {"a directory named like a GIF, quiet",
     {"-q", "/f", "pics.gif", "x"},
     "",
     "picnote: pics.gif: Is a directory\n",
     2},
    {"strip in place",
     {"/c", "--in-place", "--strip", "nosuch.gif"},
     kBanner + "No files found.\n \nDone.\n",
     kNoSuch,
     2},
    {"strip in place, quiet",
     {"-q", "/c", "--in-place", "--strip", "nosuch.gif"},
     "",
     kNoSuch,
     2},
    {"find",
     {"/f", "nosuch.gif", "x"},
     kBanner + "Searching nosuch.gif for X No files found.\n \n\nFound in 0 "
               "of 0 files.\n",
     kNoSuch,
     2},
    {"find, quiet: an error, not \"not found\"",
     {"-q", "/f", "nosuch.gif", "x"},
     "",
     kNoSuch,
     2},
    {"info with a size, quiet",
     {"-q", "/i", "nosuch.gif", "480"},
     "",
     kNoSuch,
     2},
    {"extract, quiet", {"-q", "/e", "nosuch.gif"}, "", kNoSuch, 2},
    {"display, quiet", {"-q", "/d", "nosuch.gif"}, "", kNoSuch, 2},
    {"records, quiet: no \"No files found.\", the line all the same",
     {"-q", "--json", "/i", "nosuch.gif"},
     "",
     kNoSuch,
     2},
    {"a pattern that matches nothing is no error, quiet",
     {"-q", "/i", "nosuch*.gif"},
     "",
     "",
     0},
    {"a search over a pattern that matches nothing finds nothing, quiet",
     {"-q", "/f", "nosuch*.gif", "x"},
     "",
     "",
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, MissingSourceRun,
                         testing::ValuesIn(kMissingSourceCases));

// grep -q: a match found is the answer, 0, even when another file drew an
// error; without -q the error wins, 2, as grep without -q gives it.
class QuietSearchRun : public testing::TestWithParam<SaidCase> {};

TEST_P(QuietSearchRun, EndsAsGrepDoes) {
  check_said_case(GetParam());
}

const SaidCase kQuietSearchCases[] = {
    {"found, after a file that is no GIF",
     {"-q", "/f", "*.gif", "harbour"},
     "a.gif\n",
     kNotGif,
     0},
    {"found by a folded letter, after a file that is no GIF",
     {"--quiet", "/f", "*.gif", "CAF\xC3\x89"},
     "cafe.gif\n",
     kNotGif,
     0},
    {"not found, after a file that is no GIF: the error",
     {"-q", "/f", "*.gif", "zebra"},
     "",
     kNotGif,
     2},
    {"found, after a listed name that is missing",
     {"-q", "/f", "--files-from", "gone.txt", "harbour"},
     "a.gif\n",
     "picnote: gone.gif: No such file or directory\n",
     0},
    {"info with a size found, after a file that is no GIF",
     {"-q", "/i", "*.gif", "16"},
     "a.gif\n        89a - 16 X 8, 4 colors noninterlaced with Comments\n",
     kNotGif,
     0},
    {"records found, after a file that is no GIF",
     {"-q", "--json", "/f", "*.gif", "harbour"},
     R"({"file":"a.gif","version":"89a","width":16,"height":8,)"
     R"("global_colors":4,"images":1,"interlaced":false,)"
     R"("comments":["Harbour at dawn"],"applications":[],"truncated":false,)"
     R"("trailing_bytes":0)" +
         kRecordEndOneSmallImage + R"({"file":"bad.gif","error":"not a GIF"})" +
         "\n",
     kNotGif,
     0},
    {"found without -q, after a file that is no GIF: the error",
     {"/f", "*.gif", "harbour"},
     kBanner + "Searching *.gif for HARBOUR  \nFound in : " + padded("a.gif") +
         "  \n" + kNotGifScreen + "\n \n\nFound in 1 of 4 files.\n",
     kNotGif,
     2},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuietSearchRun,
                         testing::ValuesIn(kQuietSearchCases));

// One reading of the line: an option that takes a value takes the next word
// whatever it looks like, and every choice made before the run (the
// version, the banner, quiet, standard output for data) agrees with it.
class OneReadingRun : public testing::TestWithParam<SaidCase> {};

TEST_P(OneReadingRun, TakesTheWordAfterAnOptionAsItsValue) {
  check_said_case(GetParam());
}

const std::string kCreatedOut = kBanner + " \nCreating out.gif  \nDone.\n";

const SaidCase kOneReadingCases[] = {
    {"--version as the comment",
     {"/c", "a.gif", "out.gif", "--comment", "--version"},
     kCreatedOut,
     "",
     0,
     {{"out.gif", harbour_gif("--version")}}},
    {"--version after =",
     {"/c", "a.gif", "out.gif", "--comment=--version"},
     kCreatedOut,
     "",
     0,
     {{"out.gif", harbour_gif("--version")}}},
    {"--json as the comment: the banner stays",
     {"/c", "a.gif", "out.gif", "--comment", "--json"},
     kCreatedOut,
     "",
     0,
     {{"out.gif", harbour_gif("--json")}}},
    {"-q as the comment: not quiet",
     {"/c", "a.gif", "out.gif", "--comment", "-q"},
     kCreatedOut,
     "",
     0,
     {{"out.gif", harbour_gif("-q")}}},
    {"--help as the comment",
     {"/c", "a.gif", "out.gif", "--comment", "--help"},
     kCreatedOut,
     "",
     0,
     {{"out.gif", harbour_gif("--help")}}},
    {"--in-place as the comment: the copy goes to standard output",
     {"/c", "a.gif", "-", "--comment", "--in-place"},
     harbour_gif("--in-place"),
     kBanner + " \nCreating (stdout)  \nDone.\n",
     0},
    {"-j as the comment",
     {"/c", "a.gif", "out.gif", "--comment", "-j"},
     kCreatedOut,
     "",
     0,
     {{"out.gif", harbour_gif("-j")}}},
    {"the list named --version",
     {"-q", "/i", "--files-from", "--version"},
     "",
     "picnote: --version: No such file or directory\n",
     2},
    {"--version itself",
     {"/c", "a.gif", "out.gif", "--version"},
     "PICNOTE V1.0\n",
     "",
     0},
    {"--version after a comment",
     {"--comment", "x", "--version"},
     "PICNOTE V1.0\n",
     "",
     0},
    {"--json itself: no banner",
     {"/i", "--json", "nosuch.gif"},
     "",
     "No files found.\n" + kNoSuch,
     2},
    {"--version after --: a name",
     {"/i", "--", "--version"},
     kBanner + "No files found.\n",
     "picnote: --version: No such file or directory\n",
     2},
};

INSTANTIATE_TEST_SUITE_P(Cases, OneReadingRun,
                         testing::ValuesIn(kOneReadingCases));

// The message names the likely mistake: a destination forgotten, a search
// string the shell split at its blanks.
class LikelyMistakeRun : public testing::TestWithParam<SaidCase> {};

TEST_P(LikelyMistakeRun, IsNamed) {
  check_said_case(GetParam());
}

const std::string kNoDestination =
    "picnote: no destination was named for the copy; name one after the "
    "source (- for standard output), or use --in-place to replace the "
    "source itself\n";

std::string split_search(const std::string& command, const std::string& reads,
                         const std::string& extra, const std::string& quoted) {
  return "picnote: too many names for " + command + " (it reads " + reads +
         "): " + extra + "; quote a search string of several words (" + quoted +
         ") so that the shell passes it as one name\n";
}

const SaidCase kLikelyMistakeCases[] = {
    {"a copy without a destination",
     {"/c", "a.gif"},
     kBanner,
     kNoDestination,
     2},
    {"the same, quiet", {"-q", "/c", "a.gif"}, "", kNoDestination, 2},
    {"the same with a comment",
     {"/c", "a.gif", "--comment", "x"},
     kBanner,
     kNoDestination,
     2},
    {"the same over a pattern", {"/c", "*.gif"}, kBanner, kNoDestination, 2},
    {"the same over a list",
     {"/c", "--files-from", "list.txt"},
     kBanner,
     kNoDestination,
     2},
    {"in place needs none",
     {"-q", "/c", "--in-place", "a.gif", "--comment", "x"},
     "",
     "",
     0,
     {{"a.gif", harbour_gif("x")}}},
    {"a search string of two words over a pattern",
     {"/f", "*.gif", "line", "two"},
     kBanner,
     split_search("/f", "2", "\"two\"", "'line two'"),
     2},
    {"over a file",
     {"-q", "/f", "a.gif", "at", "dawn"},
     "",
     split_search("/f", "2", "\"dawn\"", "'at dawn'"),
     2},
    {"over a list",
     {"/f", "--files-from", "list.txt", "at", "dawn", "too"},
     kBanner,
     split_search("/f", "1", "\"dawn\" \"too\"", "'at dawn too'"),
     2},
    {"a quote in it",
     {"/i", "*.gif", "it's", "480"},
     kBanner,
     split_search("/i", "2", "\"480\"", "\"it's 480\""),
     2},
    {"names the shell made of a pattern still ask to quote the pattern",
     {"/f", "a.gif", "cafe.gif", "x"},
     kBanner,
     "picnote: too many names for /f (it reads 2): \"x\"; quote wildcard "
     "patterns ('*.gif') so that the shell does not expand them\n",
     2},
};

INSTANTIATE_TEST_SUITE_P(Cases, LikelyMistakeRun,
                         testing::ValuesIn(kLikelyMistakeCases));

// The heading shows the search string in capitals as the search compares
// it, beyond ASCII too.
class SearchHeadingRun : public testing::TestWithParam<SaidCase> {};

TEST_P(SearchHeadingRun, IsInUnicodeCapitals) {
  check_said_case(GetParam());
}

const SaidCase kSearchHeadingCases[] = {
    {"a Latin letter with an accent",
     {"/f", "c*.gif", "caf\xC3\xA9"},
     kBanner + "Searching c*.gif for CAF\xC3\x89  \nFound in : " +
         padded("cafe.gif") + "  \n\nFound in 1 of 1 files.\n",
     "",
     0},
    {"Greek",
     {"/f", "g*.gif",
      "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82"},
     kBanner +
         "Searching g*.gif for "
         "\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3  "
         "\nFound in : " +
         padded("greek.gif") + "  \n\nFound in 1 of 1 files.\n",
     "",
     0},
    {"the files of a list",
     {"/f", "--files-from", "list.txt", "\xC3\xA9 au"},
     kBanner +
         "Searching the files listed in list.txt for \xC3\x89 AU  \n"
         "Found in : " +
         padded("cafe.gif") + "  \n\nFound in 1 of 2 files.\n",
     "",
     0},
    {"bytes that are no UTF-8 stay, shown as the screen shows them",
     {"/f", "c*.gif", "caf\xE9"},
     kBanner + "Searching c*.gif for CAF\\xe9  \n\nFound in 0 of 1 "
               "files.\n",
     "",
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, SearchHeadingRun,
                         testing::ValuesIn(kSearchHeadingCases));

}  // namespace
