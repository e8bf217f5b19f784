// Command lines as a shell hands them over, run through the built binary on
// pipes over a small folder: which files each name means, what is refused,
// and which files are written or kept.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/folder_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/temp_dir.h"

namespace {

// Feeds tables of command lines to one parameterised test, which hands the starting folder and a
// single case to the shared folder check. A case gives a label, the arguments, the expected
// standard output and standard error, the exit status, and the files whose content should differ
// from the starting folder. Small builders spell out the long messages so that the tables stay
// readable. The strings must stay defined above the tables that use them, because globals in one
// source file are initialised in order of definition. A separate test at the end repeats one
// command in the same folder, which a table case cannot express.
const std::string kRed =
    GifBytes::header().comment("red").image().trailer().str();
// Differs from kRed in its comment alone, so displaying a.gif or A.GIF tells which of the two was
// opened.
const std::string kBlue =
    GifBytes::header().comment("blue").image().trailer().str();
// The second image keeps this file recognisable after a copy has dropped its comment; with one
// image its copy would equal kRedCopy.
const std::string kAnim =
    GifBytes::header().comment("anim").image().image().trailer().str();
/// What the create command makes of kRed and kAnim without a text file.
const std::string kRedCopy = GifBytes::header().image().trailer().str();
const std::string kAnimCopy =
    GifBytes::header().image().image().trailer().str();

/// The folder every case starts from.
const std::map<std::string, std::string> kFolder = {
    {"a.gif", kRed},
    {"A.GIF", kBlue},
    {"anim.gif", kAnim},
    {"small.gif", GifBytes::header("89a", 1, 1, 0, "gif").trailer().str()},
    {"plain.txt", "just text"},
    {"out/anim.gif", kBlue},
};

// The message starts with a newline because the warning on standard output leaves its line
// unfinished at that point; on a terminal the hint then begins on a row of its own.
std::string kept(const std::string& name) {
  return "\npicnote: " + name +
         ": is a GIF file and was kept; --overwrite replaces it, and wildcard "
         "patterns must be quoted ('*.gif') so that the shell does not expand "
         "them\n";
}

// Has no leading newline, unlike kept(): this refusal comes before any "Creating" line, so the
// cases using it expect empty output.
std::string gif_text_file(const std::string& name) {
  return "picnote: " + name +
         ": is a GIF file, not a text file; a wildcard pattern may have been "
         "expanded by the shell (quote it: '*.gif')\n";
}

// The argument carries the command, its limit and the surplus names, each in quotes. Four names
// after /i, which reads 2, give: /i (it reads 2): "anim.gif" "small.gif".
std::string too_many(const std::string& what) {
  return "picnote: too many names for " + what +
         "; quote wildcard patterns ('*.gif') so that the shell does not "
         "expand them\n";
}

// The caller pads the name to 12 characters, so "a.gif" needs seven blanks after it. The leading
// blank and newline end the "Creating" line, and the case itself adds the ending before "Done.".
std::string warning(const std::string& padded_name) {
  return " \nWARNING - Cannot overwrite " + padded_name;
}

using NameCase = FolderCase;

class NamesRun : public testing::TestWithParam<NameCase> {};

// The starting folder holds both a.gif and A.GIF, so these cases need a file system that tells
// case apart.
TEST_P(NamesRun, MeansTheRightFilesAndKeepsTheOthers) {
  check_folder_case(kFolder, GetParam());
}

// The arguments are what remains once a shell has replaced an unquoted pattern by file names: the
// second name lands as the destination and, for /c, the third as the text file. Refused or kept
// files give status 2, and the last field is then empty. In its "Creating" line /e pads the name
// to 12 characters while /c does not, hence the differing blanks.
const NameCase kShellExpanded[] = {
    {"create, two GIFs",
     {"/c", "a.gif", "anim.gif"},
     " \nCreating anim.gif " + warning("anim.gif    ") + " \nDone.\n",
     kept("anim.gif"),
     2,
     {}},
    // The third GIF would be the comment: refused before anything is
    // written.
    {"create, three GIFs",
     {"/c", "a.gif", "anim.gif", "small.gif"},
     "",
     gif_text_file("small.gif"),
     2,
     {}},
    // Names equal without regard to case always count as the source.
    {"create, the destination is the source in other letters",
     {"/c", "A.GIF", "a.gif", "plain.txt"},
     " \nCreating a.gif " + warning("a.gif       ") + " \nDone.\n",
     "picnote: a.gif: is an input of this run; not written over\n",
     2,
     {}},
    {"create, the text file is the third of three GIFs",
     {"/c", "A.GIF", "a.gif", "anim.gif"},
     "",
     gif_text_file("anim.gif"),
     2,
     {}},
    {"create, signature in small letters",
     {"/c", "a.gif", "small.gif"},
     " \nCreating small.gif " + warning("small.gif   ") + " \nDone.\n",
     kept("small.gif"),
     2,
     {}},
    {"extract, two GIFs",
     {"/e", "a.gif", "anim.gif"},
     " \nCreating anim.gif     " + warning("anim.gif    ") + " \nDone.\n",
     kept("anim.gif"),
     2,
     {}},
    {"create, four names",
     {"/c", "A.GIF", "a.gif", "anim.gif", "small.gif"},
     "",
     too_many("/c (it reads 3): \"small.gif\""),
     2,
     {}},
    {"extract, three names",
     {"/e", "A.GIF", "a.gif", "anim.gif"},
     "",
     too_many("/e (it reads 2): \"anim.gif\""),
     2,
     {}},
    {"find, three names",
     {"/f", "a.gif", "anim.gif", "red"},
     "",
     too_many("/f (it reads 2): \"red\""),
     2,
     {}},
    {"info, four names",
     {"/i", "A.GIF", "a.gif", "anim.gif", "small.gif"},
     "",
     too_many("/i (it reads 2): \"anim.gif\" \"small.gif\""),
     2,
     {}},
    {"display, two names",
     {"/d", "a.gif", "anim.gif"},
     "",
     too_many("/d (it reads 1): \"anim.gif\""),
     2,
     {}},
    {"create --overwrite, at the end",
     {"/c", "a.gif", "anim.gif", "--overwrite"},
     " \nCreating anim.gif  \nDone.\n",
     "",
     0,
     {{"anim.gif", kRedCopy}}},
    {"extract --overwrite, at the front",
     {"--overwrite", "/e", "a.gif", "anim.gif"},
     " \nCreating anim.gif      \nDone.\n",
     "",
     0,
     {{"anim.gif", "red\x1a"}}},
    {"--overwrite still never writes over the source",
     {"/c", "a.gif", "./a.gif", "--overwrite"},
     " \nCreating ./a.gif " + warning("./a.gif     ") + " \nDone.\n",
     "picnote: ./a.gif: is an input of this run; not written over\n",
     2,
     {}},
    // Only a file that holds what the command writes is written over.
    {"extract over a text file that does not end in Ctrl-Z",
     {"/e", "a.gif", "plain.txt"},
     " \nCreating plain.txt    " + warning("plain.txt   ") + " \nDone.\n",
     "\npicnote: plain.txt: does not end in Ctrl-Z as the text files this "
     "command writes do, and was kept; --overwrite replaces it\n",
     2,
     {}},
    {"create over a file that is no GIF",
     {"/c", "a.gif", "plain.txt"},
     " \nCreating plain.txt " + warning("plain.txt   ") + " \nDone.\n",
     "\npicnote: plain.txt: is no GIF file and was kept; --overwrite "
     "replaces it\n",
     2,
     {}},
    {"a mistyped option",
     {"/c", "a.gif", "b.gif", "--overwirte"},
     "",
     "picnote: unknown option --overwirte\n",
     2,
     {}},
};

// Cases are numbered by position after this prefix, so inserting a row in the middle renumbers the
// later ones.
INSTANTIATE_TEST_SUITE_P(ShellExpanded, NamesRun,
                         testing::ValuesIn(kShellExpanded));

const std::string kAmbiguous =
    "picnote: \"A.gif\" is ambiguous: without regard to case it matches "
    "\"A.GIF\" and \"a.gif\"; type the name exactly as the file has it\n";

// An exact name wins; failing that, a single match without regard to case is taken, so "ANIM"
// finds anim.gif even without its extension. "A.gif" equals neither file exactly and matches two,
// so it is refused and new.gif is not made.
const NameCase kLiteralNames[] = {
    {"create from the file of that exact name",
     {"/c", "a.gif", "b.gif"},
     " \nCreating b.gif  \nDone.\n",
     "",
     0,
     {{"b.gif", kRedCopy}}},
    {"display small letters", {"/d", "a.gif"}, "red\nDone.\n", "", 0, {}},
    {"display capitals", {"/d", "A.GIF"}, "blue\nDone.\n", "", 0, {}},
    {"no file of that exact name, one without regard to case",
     {"/d", "ANIM"},
     "anim\nDone.\n",
     "",
     0,
     {}},
    {"no file of that exact name, two without regard to case",
     {"/d", "A.gif"},
     "",
     kAmbiguous,
     2,
     {}},
    {"ambiguous source of create",
     {"/c", "A.gif", "new.gif"},
     "",
     kAmbiguous,
     2,
     {}},
};

INSTANTIATE_TEST_SUITE_P(LiteralNames, NamesRun,
                         testing::ValuesIn(kLiteralNames));

// Here out/anim.gif, which starts as kBlue, is replaced without --overwrite, whereas a GIF named
// directly as the destination is kept. The copy takes the source's base name, and /e changes the
// extension to .TXT and ends the text with Ctrl-Z (0x1a). A missing directory is not created: the
// run stops after "Creating" without "Done.".
const NameCase kDirectoryDestinations[] = {
    {"create into a directory",
     {"/c", "a.gif", "out"},
     " \nCreating out/a.gif  \nDone.\n",
     "",
     0,
     {{"out/a.gif", kRedCopy}}},
    {"create into a directory over a GIF of the source's name",
     {"/c", "anim.gif", "out"},
     " \nCreating out/anim.gif  \nDone.\n",
     "",
     0,
     {{"out/anim.gif", kAnimCopy}}},
    {"create into a name ending with a slash",
     {"/c", "anim.gif", "out/"},
     " \nCreating out/anim.gif  \nDone.\n",
     "",
     0,
     {{"out/anim.gif", kAnimCopy}}},
    {"create through a pattern over a GIF",
     {"/c", "anim.gif", "out/*.*"},
     " \nCreating out/anim.gif  \nDone.\n",
     "",
     0,
     {{"out/anim.gif", kAnimCopy}}},
    {"create into a missing directory",
     {"/c", "a.gif", "none/"},
     " \nCreating none/a.gif ",
     "\n\nError opening destination GIF file none/a.gif: No such file or "
     "directory\npicnote: none/a.gif: No such file or directory\n",
     2,
     {}},
    {"extract into a directory",
     {"/e", "a.gif", "out"},
     " \nCreating out/a.TXT     \nDone.\n",
     "",
     0,
     {{"out/a.TXT", "red\x1a"}}},
};

INSTANTIATE_TEST_SUITE_P(DirectoryDestinations, NamesRun,
                         testing::ValuesIn(kDirectoryDestinations));

// The folder is made outside the loop so that round two finds the copies of round one already
// there.
TEST(NamesRunTwice, APatternDestinationIsWrittenAgain) {
  TempDir dir;
  dir.write("a.gif", kRed);
  dir.write("anim.gif", kAnim);
  dir.mkdir("out");
  RunOptions options;
  options.dir = dir.path();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    BinaryRun run = run_binary({"/c", "*.gif", "out/*.*"}, options);
    // A "Cannot overwrite" warning in the second round would break this exact match.
    EXPECT_EQ(run.out, kBanner + " \nCreating out/a.gif " +
                           " \nCreating out/anim.gif  \nDone.\n")
        << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(dir.read("out/a.gif"), kRedCopy);
    EXPECT_EQ(dir.read("out/anim.gif"), kAnimCopy);
  }
}

}  // namespace
