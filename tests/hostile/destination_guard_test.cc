// What the built binary does with a file already under a destination name,
// and how it takes a name that another process may take or switch at the
// same time: the exact bytes of every file of a small folder before and
// after, with the exit status and the lines on the error output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/temp_dir.h"

namespace {

const std::string kSource =
    GifBytes::header().comment("sun").image().trailer().str();
/// What the create command makes of kSource without a text file, and with
/// the comment "notes\n".
const std::string kCopy = GifBytes::header().image().trailer().str();
const std::string kCopyWithNotes =
    GifBytes::header().comment("notes\n").image().trailer().str();
const std::string kOtherGif =
    GifBytes::header().comment("other").image().image().trailer().str();
const std::string kSmallLetterGif =
    GifBytes::header("89a", 1, 1, 0, "gIf").image().trailer().str();

/// The folder every case starts from.
const std::map<std::string, std::string> kFolder = {
    {"x.gif", kSource},
    {"other.gif", kOtherGif},
    {"small.gif", kSmallLetterGif},
    {"caption.txt", "notes\n"},
    {"out/x.gif", kOtherGif},
    {"out/x.txt", "a note of mine"},
};

std::string warned(const std::string& creating, const std::string& padded) {
  return " \nCreating " + creating + " \nWARNING - Cannot overwrite " +
         padded + " \nDone.\n";
}

std::string kept_line(const std::string& name, const std::string& what) {
  return "\npicnote: " + name + ": " + what + "; --overwrite replaces it\n";
}

const std::string kNoGif = "is no GIF file and was kept";
const std::string kNoCtrlZ =
    "does not end in Ctrl-Z as the text files this command writes do, and "
    "was kept";
const std::string kAGif =
    "is a GIF file and was kept; --overwrite replaces it, and wildcard "
    "patterns must be quoted ('*.gif') so that the shell does not expand them";

std::string gif_text_line(const std::string& name) {
  return "picnote: " + name +
         ": is a GIF file, not a text file; a wildcard pattern may have been "
         "expanded by the shell (quote it: '*.gif')\n";
}

/// Every file under dir, by its path relative to dir, with its bytes.
std::map<std::string, std::string> files_under(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_directory()) continue;
    const std::string path = entry.path().string();
    files[path.substr(dir.size())] = read_file(path);
  }
  return files;
}

struct ExistingCase {
  const char* what;
  std::vector<std::string> args;
  /// Files put in the folder beside kFolder's (or in place of them).
  std::map<std::string, std::string> before;
  std::string out;  ///< after the banner
  std::string err;
  int status;
  /// Files as they are after the run, where they differ from before.
  std::map<std::string, std::string> after;
};

void PrintTo(const ExistingCase& c, std::ostream* os) {
  *os << c.what;
}

class ExistingDestination : public testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingDestination, IsWrittenOverOnlyWhenItHoldsWhatTheCommandWrites) {
  const ExistingCase& c = GetParam();
  TempDir dir;
  std::map<std::string, std::string> expected = kFolder;
  for (const auto& [name, bytes] : c.before) expected[name] = bytes;
  for (const auto& [name, bytes] : expected) dir.write(name, bytes);
  RunOptions options;
  options.dir = dir.path();
  const BinaryRun run = run_binary(c.args, options);
  EXPECT_EQ(run.out, kBanner + c.out) << describe(run);
  EXPECT_EQ(run.err, c.err) << describe(run);
  EXPECT_EQ(run.exit_status, c.status) << describe(run);
  for (const auto& [name, bytes] : c.after) expected[name] = bytes;
  const std::map<std::string, std::string> found = files_under(dir.path());
  EXPECT_EQ(found, expected);
}

const ExistingCase kExistingCases[] = {
    {"create over a text file",
     {"/c", "x.gif", "caption.txt"},
     {},
     warned("caption.txt ", "caption.txt "),
     kept_line("caption.txt", kNoGif),
     2,
     {}},
    {"create over a text file with --overwrite",
     {"/c", "x.gif", "caption.txt", "--overwrite"},
     {},
     " \nCreating caption.txt  \nDone.\n",
     "",
     0,
     {{"caption.txt", kCopy}}},
    {"create over a GIF named without a wildcard",
     {"/c", "x.gif", "other.gif"},
     {},
     warned("other.gif ", "other.gif   "),
     "\npicnote: other.gif: " + kAGif + "\n",
     2,
     {}},
    {"create into a pattern over a GIF of the run before",
     {"/c", "x.gif", "out/*.*"},
     {},
     " \nCreating out/x.gif  \nDone.\n",
     "",
     0,
     {{"out/x.gif", kCopy}}},
    {"create into a directory over a GIF of the run before",
     {"/c", "x.gif", "out"},
     {},
     " \nCreating out/x.gif  \nDone.\n",
     "",
     0,
     {{"out/x.gif", kCopy}}},
    {"create into a pattern over a file that is no GIF",
     {"/c", "x.gif", "out/*.txt"},
     {},
     warned("out/x.txt ", "out/x.txt   "),
     kept_line("out/x.txt", kNoGif),
     2,
     {}},
    {"extract over a hand-written text file",
     {"/e", "x.gif"},
     {{"x.TXT", "my own notes\n"}},
     warned("x.TXT        ", "x.TXT       "),
     kept_line("x.TXT", kNoCtrlZ),
     2,
     {}},
    {"extract again over its own text file",
     {"/e", "x.gif"},
     {{"x.TXT", "an older comment\x1a"}},
     " \nCreating x.TXT         \nDone.\n",
     "",
     0,
     {{"x.TXT", "sun\x1a"}}},
    {"extract over a file with Ctrl-Z before its last byte",
     {"/e", "x.gif", "caption.txt"},
     {{"caption.txt", "notes\x1a\n"}},
     warned("caption.txt  ", "caption.txt "),
     kept_line("caption.txt", kNoCtrlZ),
     2,
     {}},
    {"extract over a GIF",
     {"/e", "x.gif", "other.gif"},
     {},
     warned("other.gif    ", "other.gif   "),
     "\npicnote: other.gif: " + kAGif + "\n",
     2,
     {}},
    {"extract over a hand-written text file with --overwrite",
     {"/e", "x.gif", "--overwrite"},
     {{"x.TXT", "my own notes\n"}},
     " \nCreating x.TXT         \nDone.\n",
     "",
     0,
     {{"x.TXT", "sun\x1a"}}},
    {"a GIF as the text file",
     {"/c", "x.gif", "new.gif", "other.gif"},
     {},
     "",
     gif_text_line("other.gif"),
     2,
     {}},
    {"a GIF in small letters as the text file",
     {"/c", "x.gif", "new.gif", "small.gif"},
     {},
     "",
     gif_text_line("small.gif"),
     2,
     {}},
    {"two GIFs, an unquoted pattern, in place",
     {"/c", "--in-place", "other.gif", "x.gif"},
     {},
     "",
     gif_text_line("x.gif"),
     2,
     {}},
    {"a text file in place",
     {"/c", "--in-place", "x.gif", "caption.txt"},
     {},
     " \nCreating x.gif  \nDone.\n",
     "",
     0,
     {{"x.gif", kCopyWithNotes}}},
};

INSTANTIATE_TEST_SUITE_P(Table, ExistingDestination,
                         testing::ValuesIn(kExistingCases));

}  // namespace
