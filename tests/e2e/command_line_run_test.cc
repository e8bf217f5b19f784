// Command lines that would do nothing, or would do it to the wrong files,
// through the built binary over a small folder: a missing named source, a
// switch without names, unknown dash options and "--", and the two names an
// unquoted pattern gives /i and /f. Each case gives standard output, standard
// error, the exit status and the files written.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/folder_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/padded_name.h"
#include "support/temp_dir.h"

namespace {

// Checks how the program answers command lines it refuses, cannot carry out or must read in one
// particular way. Each entry of kCases goes with kFolder to check_folder_case, and the helpers
// above the table build the messages that several entries share. The statuses form a scheme: 2 for
// a refused line or a missing named source, 1 for a search that finds nothing, 0 otherwise. A run
// without arguments stands apart, in a test that calls run_binary itself.
const std::string kRed =
    GifBytes::header("89a", 3, 2).comment("red").image().trailer().str();
const std::string kBlue =
    GifBytes::header("89a", 5, 4).comment("blue").image().trailer().str();

/// The folder every case starts from; "-x.gif" is a name that looks like an
/// option.
const std::map<std::string, std::string> kFolder = {
    {"a.gif", kRed},
    {"b.gif", kBlue},
    {"-x.gif", kRed},
    {"plain.txt", "just text"},
};

std::string usage(const std::string& rest) {
  return "Usage: picnote " + rest + "\n";
}

// The message quotes the second name, the one taken for a search string, and not the source before
// it.
std::string expanded(const std::string& command, const std::string& name) {
  return "picnote: the search string of " + command + ", \"" + name +
         "\", is a GIF file, as when the shell expands a pattern into names; "
         "quote wildcard patterns ('*.gif') so that the shell does not expand "
         "them\n";
}

// The closing of create, extract and in-place runs that found no source. Display leaves out the
// line with the single blank, and /i and /f print no "Done." either, so those entries spell out
// their own text.
const std::string kNoFilesDone = "No files found.\n \nDone.\n";
// Follows the padded file name, whose line the leading line break ends. The 3 X 2 is the size
// given to kRed.
const std::string kRedInfo =
    "\n        89a - 3 X 2, 2 colors noninterlaced with Comments\n";

using LineCase = FolderCase;

class CommandLineRun : public testing::TestWithParam<LineCase> {};

// The label of an entry is the only description of its case, so it should say what sets the line
// apart.
TEST_P(CommandLineRun, SaysWhatItDidNotDo) {
  check_folder_case(kFolder, GetParam());
}

const LineCase kCases[] = {
    {"a missing source named in place",
     {"/c", "--in-place", "typo.gif", "--comment", "x"},
     kNoFilesDone,
     "picnote: typo.gif: No such file or directory\n",
     2,
     {}},
    {"a missing source named for info",
     {"/i", "typo.gif"},
     "No files found.\n",
     "picnote: typo.gif: No such file or directory\n",
     2,
     {}},
    {"a missing source named without its extension",
     {"/d", "typo"},
     "No files found.\nDone.\n",
     "picnote: typo: No such file or directory\n",
     2,
     {}},
    {"a missing source with -r",
     {"/i", "-r", "typo.gif"},
     "No files found.\n",
     "picnote: typo.gif: No such file or directory\n",
     2,
     {}},
    {"a pattern that matches nothing did nothing wrong",
     {"/i", "typo*.gif"},
     "No files found.\n",
     "",
     0,
     {}},
    {"/x is a path, not a switch",
     {"/x", "out.gif"},
     kNoFilesDone,
     "picnote: /x: No such file or directory\n",
     2,
     {}},
    {"create without names",
     {"/c"},
     kNoFilesDone,
     usage("/c sourcefile [destfile] [textfile]"),
     2,
     {}},
    {"extract without names",
     {"/e"},
     kNoFilesDone,
     usage("/e sourcefile [destfile]"),
     2,
     {}},
    {"display without names",
     {"/d"},
     "No files found.\nDone.\n",
     usage("/d sourcefile"),
     2,
     {}},
    {"find without names",
     {"/f"},
     "No files found.\n",
     usage("/f sourcefile searchstring"),
     2,
     {}},
    {"info without names",
     {"/i"},
     "No files found.\n",
     usage("/i sourcefile [searchstring]"),
     2,
     {}},
    {"in place without names",
     {"--in-place"},
     kNoFilesDone,
     usage("/c --in-place sourcefile [textfile]"),
     2,
     {}},
    {"an empty source name",
     {"/c", ""},
     kNoFilesDone,
     usage("/c sourcefile [destfile] [textfile]"),
     2,
     {}},
    {"an unknown dash option",
     {"-v", "a.gif"},
     "",
     "picnote: unknown option -v\n",
     2,
     {}},
    {"-r joined with another letter",
     {"/i", "-rf", "a.gif"},
     "",
     "picnote: unknown option -rf\n",
     2,
     {}},
    {"a name that begins with a dash is refused before --",
     {"/i", "-x.gif"},
     "",
     "picnote: unknown option -x.gif\n",
     2,
     {}},
    {"-- ends the options",
     {"/i", "--", "-x.gif"},
     padded("-x.gif") + kRedInfo,
     "",
     0,
     {}},
    {"after -- every argument is a name",
     {"/c", "--comment", "z", "--", "-x.gif", "--json"},
     " \nCreating --json  \nDone.\n",
     "",
     0,
     {{"--json",
       GifBytes::header("89a", 3, 2).comment("z").image().trailer().str()}}},
    {"a switch after -- is a search string",
     {"/i", "a.gif", "--", "/c"},
     "Searching a.gif for /C  \n\nFound in 0 of 1 files.\n",
     "",
     1,
     {}},
    {"info over two GIFs the shell expanded",
     {"/i", "a.gif", "b.gif"},
     "",
     expanded("/i", "b.gif"),
     2,
     {}},
    {"find over two GIFs the shell expanded",
     {"/f", "a.gif", "b.gif"},
     "",
     expanded("/f", "b.gif"),
     2,
     {}},
    {"a search string that is a file but no GIF",
     {"/f", "a.gif", "plain.txt"},
     "Searching a.gif for PLAIN.TXT  \n\nFound in 0 of 1 files.\n",
     "",
     1,
     {}},
    {"a search string like a GIF's name in other letters",
     {"/i", "a.gif", "B.GIF"},
     "Searching a.gif for B.GIF  \n\nFound in 0 of 1 files.\n",
     "",
     1,
     {}},
    {"a pattern source with a GIF's name as search string",
     {"/f", "*.gif", "b.gif"},
     "Searching *.gif for B.GIF  \n\nFound in 0 of 3 files.\n",
     "",
     1,
     {}},
};

// Without a name generator GoogleTest numbers the cases from 0, so the labels may hold blanks and
// dashes that test names may not. An entry put in the middle shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineRun, testing::ValuesIn(kCases));

// An entirely empty command line is a request for help, with status 0, whereas a command without
// names gives a usage line on error output and status 2.
TEST(CommandLineRunWithoutArguments, ShowsTheHelp) {
  TempDir dir;
  RunOptions options;
  // The run starts in an empty folder of its own, so no file lying about can affect it.
  options.dir = dir.path();
  const BinaryRun run = run_binary({}, options);
  EXPECT_EQ(run.out, kBanner + kHelp) << describe(run);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
