// Runs made for scripts, through the built binary: what -q leaves on each
// stream for every command, grep's exit status of the searches (plain and
// --json), and sources named by a list (--files-from, newline- and
// zero-ended, names with blanks, dashes and line ends, names that are no
// file, standard input asked for twice), over ten thousand files and cut
// into chunks by GNU parallel.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/record_line.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

// The two leading line ends belong to the banner. Loud runs put it first on standard output; when
// standard output was named for the copies, it goes to the error output.
const std::string kBanner = "\n\nPICNOTE V1.0\n";

// The comment stands before the image. The 0x81 passed to the header makes the listings say 4
// colors, and the capital H lets a search for "harbour" show that case is ignored.
std::string harbour_gif() {
  return GifBytes::header("89a", 16, 8, 0x81)
      .comment("Harbour at dawn")
      .image()
      .trailer()
      .str();
}

// With the header's default flags this file is listed as 2 colors in text but as
// "global_colors":null in JSON, so kEntryB and kRecordB both depend on those defaults.
std::string plain_gif() {
  return GifBytes::header("89a", 640, 480).image().trailer().str();
}

/// Interlaced, with two comments after the image, which the info command's
/// walk reaches after it.
std::string woven_gif() {
  // Both comments contain "line", which lets one search check that a file with two hits is named
  // once.
  return GifBytes::header("89a", 24, 12, 0x81)
      .image(0x40)
      .comment("second\r\nline")
      .comment("line three")
      .trailer()
      .str();
}

/// The run's display of a name: blanks up to the directory's length and 12.
std::string shown(const std::string& name, std::size_t dir_length = 0) {
  // Pads but does not cut: "a.gif" gets 7 blanks to reach 12, "bad/a.gif" with a directory length
  // of 4 gets 7 to reach 16, and a longer name stays as it is.
  std::string text = name;
  if (text.size() < dir_length + 12) text.resize(dir_length + 12, ' ');
  return text;
}

/// The files every case starts from, in a fresh directory.
std::map<std::string, std::string> fixtures() {
  return {
      {"a.gif", harbour_gif()},
      {"b.gif", plain_gif()},
      {"c.gif", woven_gif()},
      {"list.txt", "a.gif\nb.gif\n"},
      {"note.txt", "From the note\x1a"},
      {"bad/a.gif", harbour_gif()},
      {"bad/x.gif", "hello, no GIF here\n"},
      {"odd/-dash.gif", harbour_gif()},
      {"odd/ two words.gif", harbour_gif()},
      {"odd/new\nline.gif", harbour_gif()},
      {"odd/plain.gif", plain_gif()},
      {"out/.keep", ""},
  };
}

// One run and what is expected of it. In the tables {} for the input means none at all, while ""
// is an empty stream, as in the empty-list case. For err, "" demands silence and std::nullopt
// skips the check.
struct ScriptCase {
  const char* what;
  std::vector<std::string> args;
  std::optional<std::string> input;  ///< standard input; none: /dev/null
  std::string out;
  /// The error output; none where the line comes from the walk of a file
  /// that is no GIF, which is not what these cases are about.
  std::optional<std::string> err;
  int status;
};

// An entry is the name and then the details behind 8 blanks. The loud size search words its detail
// line without the dimensions, so these constants fit the quiet runs alone.
const std::string kEntryA =
    "a.gif\n        89a - 16 X 8, 4 colors noninterlaced with Comments\n";
const std::string kEntryB =
    "b.gif\n        89a - 640 X 480, 2 colors noninterlaced\n";
const std::string kEntryC =
    "c.gif\n        89a - 24 X 12, 4 colors interlaced with Comments\n";
// A JSON run's expected output is this string alone, so kRecordEndOneSmallImage has to supply
// everything after trailing_bytes. Field order and spacing count, since the text is compared and
// not parsed.
const std::string kRecordA =
    R"({"file":"a.gif","version":"89a","width":16,"height":8,)"
    R"("global_colors":4,"images":1,"interlaced":false,)"
    R"("comments":["Harbour at dawn"],"applications":[],"truncated":false,"trailing_bytes":0)" +
    kRecordEndOneSmallImage;
const std::string kRecordB =
    R"({"file":"b.gif","version":"89a","width":640,"height":480,)"
    R"("global_colors":null,"images":1,"interlaced":false,)"
    R"("comments":[],"applications":[],"truncated":false,"trailing_bytes":0)" +
    kRecordEndOneSmallImage;

void run_cases(const std::vector<ScriptCase>& cases) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each turn of the loop, since /c and /e write files that a later case
    // would otherwise find.
    TempDir dir;
    for (const auto& [name, bytes] : fixtures()) dir.write(name, bytes);
    RunOptions options;
    options.dir = dir.path();
    options.input = c.input;
    // The arguments reach the program with their wildcards intact, as "Searching *.gif" in the
    // loud cases shows; the matching under test is the program's own.
    const BinaryRun run = run_binary(c.args, options);
    EXPECT_EQ(run.out, c.out) << describe(run);
    if (c.err) {
      EXPECT_EQ(run.err, *c.err) << describe(run);
    }
    EXPECT_EQ(run.exit_status, c.status) << describe(run);
  }
}

TEST(ScriptsRun, QuietLeavesOnlyTheResults) {
  // Status follows the command, not the amount of output: /f or a sized /i without a hit ends with
  // 1, but /d on a file without comments and a JSON listing that matches no file end with 0. The
  // failed opening is 2, the failed write to a full device 1. In the last case -q comes right
  // after --comment and is taken as the comment's text, so the run is loud.
  run_cases({
      {"info, every file",
       {"-q", "/i", "*.gif"},
       {},
       kEntryA + kEntryB + kEntryC,
       "",
       0},
      {"info with a size",
       {"/i", "--quiet", "*.gif", "480"},
       {},
       kEntryB,
       "",
       0},
      {"info with a size none has",
       {"-q", "/i", "*.gif", "999"},
       {},
       "",
       "",
       1},
      {"find", {"-q", "/f", "*.gif", "harbour"}, {}, "a.gif\n", "", 0},
      {"find, two comments hold it: the name once",
       {"-q", "/f", "*.gif", "line"},
       {},
       "c.gif\n",
       "",
       0},
      {"find, nothing found", {"-q", "/f", "*.gif", "nowhere"}, {}, "", "", 1},
      {"find, no file matches", {"-q", "/f", "none*.gif", "x"}, {}, "", "", 1},
      {"display",
       {"-q", "/d", "c.gif"},
       {},
       "second\r\nline\nline three\n",
       "",
       0},
      {"display, no comment", {"-q", "/d", "b.gif"}, {}, "", "", 0},
      {"extract", {"-q", "/e", "a.gif", "out/"}, {}, "", "", 0},
      {"extract to standard output",
       {"-q", "/e", "a.gif", "-"},
       {},
       "Harbour at dawn",
       "",
       0},
      {"create", {"-q", "/c", "*.gif", "out/*.*", "note.txt"}, {}, "", "", 0},
      {"create, a destination that cannot be opened",
       {"-q", "/c", "a.gif", "nodir/a.gif"},
       {},
       "",
       "Error opening destination GIF file nodir/a.gif: No such file or "
       "directory\npicnote: nodir/a.gif: No such file or directory\n",
       2},
      {"create, a full disk: the screen text's line on the error output",
       {"-q", "/c", "a.gif", "/dev/full"},
       {},
       "",
       "picnote: /dev/full: write failed; the disk is probably full\n",
       1},
      {"json", {"-q", "--json", "/f", "*.gif", "harbour"}, {}, kRecordA, "", 0},
      {"json, nothing found: not even the stderr line",
       {"-q", "--json", "/i", "none*.gif"},
       {},
       "",
       "",
       0},
      {"quiet is no value of --comment",
       {"/c", "a.gif", "out/a.gif", "--comment", "-q"},
       {},
       kBanner + " \nCreating out/a.gif  \nDone.\n",
       "",
       0},
  });
}

TEST(ScriptsRun, QuietRunsWriteWhatLoudOnesWrite) {
  TempDir dir;
  for (const auto& [name, bytes] : fixtures()) dir.write(name, bytes);
  RunOptions options;
  options.dir = dir.path();
  run_binary({"-q", "/e", "a.gif", "out/"}, options);
  EXPECT_EQ(dir.read("out/a.TXT"), "Harbour at dawn\x1a");
  run_binary({"-q", "/c", "c.gif", "out/*.*", "note.txt"}, options);
  // The note takes the first comment's place; the second goes.
  EXPECT_EQ(dir.read("out/c.gif"), GifBytes::header("89a", 24, 12, 0x81)
                                       .image(0x40)
                                       .comment("From the note")
                                       .trailer()
                                       .str());
}

TEST(ScriptsRun, SearchesEndAsGrepDoes) {
  const std::string not_gif =
      " \n" + shown("bad/x.gif", 4) + " is not recognized as GIF format.\n";
  run_cases({
      {"find, found",
       {"/f", "*.gif", "harbour"},
       {},
       kBanner + "Searching *.gif for HARBOUR  \nFound in : " + shown("a.gif") +
           "  \n\n"
           "Found in 1 of 3 files.\n",
       "",
       0},
      {"find, not found",
       {"/f", "*.gif", "nowhere"},
       {},
       kBanner + "Searching *.gif for NOWHERE  \n\nFound in 0 of 3 files.\n",
       "",
       1},
      {"find, found and an error: the error wins",
       {"/f", "bad/*.gif", "harbour"},
       {},
       kBanner + "Searching bad/*.gif for HARBOUR  \nFound in : " +
           shown("bad/a.gif", 4) + " " + not_gif +
           " \n\nFound in 1 of 2 files.\n",
       std::nullopt,
       2},
      {"find quietly, not found and an error",
       {"-q", "/f", "bad/*.gif", "nowhere"},
       {},
       "",
       std::nullopt,
       2},
      {"info with a size, found",
       {"/i", "*.gif", "16X"},
       {},
       kBanner + "Searching *.gif for 16X  \nFound in : " + shown("a.gif") +
           "\n"
           "        89a, 4 colors noninterlaced with Comments\n"
           " \n\nFound in 1 of 3 files.\n",
       "",
       0},
      {"info with a size, not found",
       {"/i", "*.gif", "7X"},
       {},
       kBanner + "Searching *.gif for 7X  \n\nFound in 0 of 3 files.\n",
       "",
       1},
      {"info without a size lists: 0",
       {"-q", "/i", "b.gif"},
       {},
       kEntryB,
       "",
       0},
      {"info without a size, an error: 2",
       {"-q", "/i", "bad/x.gif"},
       {},
       "",
       std::nullopt,
       2},
      {"json find, found",
       {"--json", "/f", "*.gif", "harbour"},
       {},
       kRecordA,
       "",
       0},
      {"json find, not found",
       {"--json", "/f", "*.gif", "nowhere"},
       {},
       "",
       "",
       1},
      {"json info with a size, found",
       {"--json", "/i", "*.gif", "480"},
       {},
       kRecordB,
       "",
       0},
      {"json info with a size, not found",
       {"--json", "/i", "*.gif", "481"},
       {},
       "",
       "",
       1},
      {"json find, an error",
       {"--json", "/f", "bad/*.gif", "nowhere"},
       {},
       R"({"file":"bad/x.gif","error":"not a GIF"})"
       "\n",
       std::nullopt,
       2},
      {"a refused line is 2 for a search too",
       {"/f", "*.gif", "harbour", "extra"},
       {},
       kBanner,
       "picnote: too many names for /f (it reads 2): \"extra\"; quote a "
       "search string of several words ('harbour extra') so that the shell "
       "passes it as one name\n",
       2},
  });
}

TEST(ScriptsRun, ListedNamesAreTheSources) {
  const std::string odd_names(
      "odd/-dash.gif\0odd/ two words.gif\0odd/new\nline.gif\0", 50);
  run_cases({
      {"a list file",
       {"-q", "/f", "--files-from", "list.txt", "harbour"},
       {},
       "a.gif\n",
       "",
       0},
      {"the loud run names the list",
       {"/f", "--files-from=list.txt", "harbour"},
       {},
       kBanner +
           "Searching the files listed in list.txt for HARBOUR  \n"
           "Found in : " +
           shown("a.gif") + "  \n\nFound in 1 of 2 files.\n",
       "",
       0},
      {"standard input, one name a line, blanks and dashes kept",
       {"-q", "/i", "--files-from", "-"},
       "odd/-dash.gif\nodd/ two words.gif\n\nodd/plain.gif\n",
       "odd/-dash.gif\n        89a - 16 X 8, 4 colors noninterlaced with "
       "Comments\n"
       "odd/ two words.gif\n        89a - 16 X 8, 4 colors noninterlaced with "
       "Comments\n"
       "odd/plain.gif\n        89a - 640 X 480, 2 colors noninterlaced\n",
       "",
       0},
      {"zero-ended: a line end inside a name",
       {"-q", "/f", "--files-from", "-", "-0", "harbour"},
       odd_names,
       "odd/-dash.gif\nodd/ two words.gif\nodd/new\nline.gif\n",
       "",
       0},
      {"--null, no wildcard, no case-blind look-up, no .GIF appended",
       {"-q", "/i", "--null", "--files-from", "-"},
       std::string("*.gif\0A.GIF\0a\0b.gif\0", 20),
       kEntryB,
       "picnote: *.gif: No such file or directory\n"
       "picnote: A.GIF: No such file or directory\n"
       "picnote: a: No such file or directory\n",
       2},
      {"a missing name: reported, the rest go on; found is 0, as grep -q",
       {"-q", "/f", "--files-from", "-", "harbour"},
       "gone.gif\na.gif\n",
       "a.gif\n",
       "picnote: gone.gif: No such file or directory\n",
       0},
      {"a directory and a FIFO-less device",
       {"-q", "/i", "--files-from", "-"},
       "out\n/dev/null\nb.gif\n",
       kEntryB,
       "picnote: out: is a directory\npicnote: /dev/null: not a regular file\n",
       2},
      {"the list cannot be opened",
       {"-q", "/i", "--files-from", "nolist.txt"},
       {},
       "",
       "picnote: nolist.txt: No such file or directory\n",
       2},
      {"an empty list is nothing found",
       {"-q", "/f", "--files-from", "-", "x"},
       "",
       "",
       "",
       1},
      {"destination pattern and text file apply to each",
       {"/c", "--files-from", "-", "out/*.*", "note.txt"},
       "a.gif\nc.gif\n",
       kBanner + " \nCreating out/a.gif  \nCreating out/c.gif  \nDone.\n",
       "",
       0},
      {"standard input for the list and the text file",
       {"/c", "--files-from", "-", "out/*.*", "-"},
       "a.gif\n",
       kBanner,
       "picnote: standard input (-) can feed the list of files or the text "
       "file, not both\n",
       2},
      {"standard output for the copies of a list",
       {"/c", "--files-from", "list.txt", "-"},
       {},
       "",
       "\n\nPICNOTE V1.0\npicnote: standard output (-) takes the copy of one "
       "GIF, not of a list\n",
       2},
      {"-0 without a list",
       {"-q", "/i", "-0", "a.gif"},
       {},
       "",
       "picnote: -0 (--null) goes with --files-from\n",
       2},
      {"-r with a list",
       {"-q", "/i", "-r", "--files-from", "list.txt"},
       {},
       "",
       "picnote: --files-from names every file itself; -r walks a pattern\n",
       2},
      {"a list and a source: one name too many",
       {"-q", "/d", "--files-from", "list.txt", "a.gif"},
       {},
       "",
       "picnote: too many names for /d (it reads 0): \"a.gif\"; quote "
       "wildcard patterns ('*.gif') so that the shell does not expand them\n",
       2},
      {"--files-from without its value",
       {"-q", "/i", "--files-from"},
       {},
       "",
       "picnote: --files-from needs a value: --files-from FILE\n",
       2},
  });
}

TEST(ScriptsRun, ListedFilesAreGuardedAsMatchedOnes) {
  TempDir dir;
  // A comment extension that announces 5 bytes, gives 3 and then stops. The same bytes are
  // compared after both runs, so even a repaired or shortened file would fail.
  const std::string cut =
      GifBytes::header().image().raw({0x21, 0xFE, 0x05}).raw("cut").str();
  dir.write("cut.gif", cut);
  dir.write("-whole.gif", harbour_gif());
  RunOptions options;
  options.dir = dir.path();
  options.input = std::string("cut.gif\0-whole.gif\0", 20);
  // In place, a file that ends before its trailer is kept as it is, and
  // the one behind it in the list is still done.
  const BinaryRun run = run_binary(
      {"-q", "/c", "--in-place", "--comment", "x", "--files-from", "-", "-0"},
      options);
  EXPECT_EQ(run.out, "") << describe(run);
  EXPECT_NE(run.err.find("cut.gif"), std::string::npos) << describe(run);
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(dir.read("cut.gif"), cut);
  EXPECT_EQ(dir.read("-whole.gif"), GifBytes::header("89a", 16, 8, 0x81)
                                        .comment("x")
                                        .image()
                                        .trailer()
                                        .str());
  // A fixed destination that is an existing GIF is kept, as for a pattern.
  options.input = "-whole.gif\n";
  // No -0 this time, hence the newline-ended input, and no -q, because the warning looked for is
  // part of the loud text on standard output.
  const BinaryRun kept =
      run_binary({"/c", "--files-from", "-", "cut.gif"}, options);
  EXPECT_NE(kept.out.find("WARNING - Cannot overwrite cut.gif"),
            std::string::npos)
      << describe(kept);
  EXPECT_EQ(kept.exit_status, 2) << describe(kept);
  EXPECT_EQ(dir.read("cut.gif"), cut);
}

/// Ten thousand small GIFs in a temporary directory, under two levels.
class ManyFiles : public testing::Test {
 protected:
  // The 10 jobs and the 1000 files in d0 that the parallel test counts on are worked out from this
  // number by hand and must change with it.
  static constexpr int kFiles = 10000;

  void SetUp() override {
    const std::string gif = plain_gif();
    for (int i = 0; i < kFiles; ++i) {
      // The remainder by 10 spreads the files over d0 to d9, and every seventh name has a blank in
      // it: 7 gives "d7/f7 x.gif", 15 gives "d5/f15.gif". A list split at blanks would lose names.
      const std::string name = "d" + std::to_string(i % 10) + "/f" +
                               std::to_string(i) + (i % 7 == 0 ? " x" : "") +
                               ".gif";
      dir_.write(name, gif);
      names_.push_back(name);
    }
  }

  /// Runs a shell command line in the directory, with the built binary as
  /// $PICNOTE; its standard output.
  std::string shell(const std::string& line) {
    // The outer shell changes directory and sets PICNOTE for the inner sh alone. The line is
    // quoted so that the inner sh expands $PICNOTE; expanded outside, it would not see the value
    // assigned in front of the command.
    return command_output("cd " + shell_quote(dir_.path()) +
                          " && PICNOTE=" + shell_quote(PICNOTE_BINARY) +
                          " sh -c " + shell_quote(line));
  }

  /// How many files hold the comment "x" as this run's create gave it.
  int files_with_new_comment() {
    // The originals hold no comment, so the new one goes between image and trailer. Comparing
    // whole files also catches one that was damaged or got the comment twice.
    const std::string noted =
        GifBytes::header("89a", 640, 480).image().comment("x").trailer().str();
    int count = 0;
    for (const std::string& name : names_) count += dir_.read(name) == noted;
    return count;
  }

  TempDir dir_;
  std::vector<std::string> names_;
};

// The search depends on the create before it, since the files hold no comment until then. The
// status echoed is that of the last command in the pipe, the program itself.
TEST_F(ManyFiles, AZeroEndedListFromFindReachesEveryFile) {
  EXPECT_EQ(shell("find . -name '*.gif' -print0 | \"$PICNOTE\" /c --in-place "
                  "--comment x --files-from - -0 -q; echo $?"),
            "0\n");
  EXPECT_EQ(files_with_new_comment(), kFiles);
  EXPECT_EQ(shell("find . -name '*.gif' | \"$PICNOTE\" -q /f --files-from - "
                  "x | wc -l"),
            std::to_string(kFiles) + "\n");
}

// Here parallel's status is the number of failed jobs, so 0 means that every chunk ended with 0.
// In the last check d0 holds 1000 files and -N 500 makes two chunks; both end with 1, and echo
// prints 2. The awk takes the log's seventh column, the exit status, and sort -u folds the two 1s
// into one, giving "2\n1\n".
TEST_F(ManyFiles, GnuParallelCutsTheListIntoChunks) {
  if (!have_tool("parallel")) GTEST_SKIP() << "no GNU parallel";
  // Each chunk of at most 1000 zero-ended names is one run; the job log
  // shows how many there were and each one's status.
  EXPECT_EQ(shell("find . -name '*.gif' -print0 | parallel --pipe -N 1000 "
                  "--recend '\\0' --joblog jobs.log \"$PICNOTE\" /c --in-place "
                  "--comment x -q --files-from - -0; echo $?"),
            "0\n");
  EXPECT_EQ(files_with_new_comment(), kFiles);
  // The log begins with a heading line, so counting starts at the second: 10000 names in chunks of
  // 1000 make 10 jobs.
  EXPECT_EQ(shell("tail -n +2 jobs.log | wc -l"), "10\n");
  // Found names come back whole, one a line, whatever chunk they were in.
  EXPECT_EQ(shell("find . -name '*.gif' -print0 | parallel --pipe -N 1000 "
                  "--recend '\\0' \"$PICNOTE\" -q /f --files-from - -0 x | "
                  "sort | uniq | wc -l"),
            std::to_string(kFiles) + "\n");
  // With -0 alone, parallel's --pipe cuts at line ends, not between the
  // names; the run still reaches every file, in fewer chunks.
  EXPECT_EQ(shell("find . -name '*.gif' -print0 | parallel -0 --pipe -N 1000 "
                  "\"$PICNOTE\" -q /f --files-from - -0 x | wc -l"),
            std::to_string(kFiles) + "\n");
  // A chunk that finds nothing ends with 1, which parallel counts as a
  // failed job: one chunk of ten here.
  EXPECT_EQ(shell("find d0 -name '*.gif' -print0 | parallel --pipe -N 500 "
                  "--recend '\\0' --joblog none.log \"$PICNOTE\" -q /f "
                  "--files-from - -0 nowhere; echo $?; "
                  "awk 'NR > 1 { print $7 }' none.log | sort -u"),
            "2\n1\n");
}

}  // namespace
