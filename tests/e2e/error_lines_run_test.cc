// The error output as a script reads it, through the built binary with both
// outputs on pipes: over one small folder that holds a file of every kind of
// trouble, each command leaves exactly one "picnote: NAME: what happened"
// line per file it had trouble with, in walk order, beside the screen texts
// that go to the error output; -q leaves the same lines. The run is made as
// nobody, so that a file without read right cannot be opened.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

const std::string kGif =
    GifBytes::header().comment("hello").image().trailer().str();

/// The folder: a.gif and a2.gif sound, b.gif no GIF, c.gif cut before its
/// trailer, d.gif without read right, pics.gif a directory, plain.txt a
/// text file that is no GIF, tree/ with a folder nobody may read, and
/// list.txt naming a file that is not there between two that are.
void make_folder(const TempDir& dir) {
  dir.write("a.gif", kGif);
  dir.write("a2.gif", kGif);
  dir.write("b.gif", "hello, no GIF here\n");
  dir.write("c.gif", GifBytes::header().comment("hello").image().str());
  dir.write("d.gif", kGif);
  dir.mkdir("pics.gif");
  dir.write("plain.txt", "plain words\n");
  dir.write("tree/ok/a.gif", kGif);
  dir.write("tree/locked/a.gif", kGif);
  dir.write("list.txt", "a.gif\nmissing.gif\nb.gif\n");
  dir.mkdir("out");
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.at("out").c_str(), 0777), 0);
  // Nobody's own, whose runs replace them in place or by --overwrite (a
  // file of another user's would be given to nobody, which is told).
  const passwd* nobody = getpwnam("nobody");
  for (const char* name : {"a.gif", "a2.gif", "c.gif"}) {
    ASSERT_EQ(chmod(dir.at(name).c_str(), 0666), 0);
    if (nobody && geteuid() == 0) {
      ASSERT_EQ(chown(dir.at(name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
  }
  ASSERT_EQ(chmod(dir.at("d.gif").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.at("tree/locked").c_str(), 0), 0);
}

const std::string kNotGif = "picnote: b.gif: not a GIF file\n";
const std::string kCut = "picnote: c.gif: ends before its trailer\n";
const std::string kCutCopied =
    "picnote: c.gif: ends before its trailer; the copy holds what there "
    "was\n";
const std::string kDeniedMessage =
    "\n\nError opening source GIF file d.gif: Permission denied\n";
const std::string kDenied = "picnote: d.gif: Permission denied\n";

struct ErrorLinesCase {
  const char* what;
  std::vector<std::string> args;
  std::string err;
  int status;
};

void PrintTo(const ErrorLinesCase& c, std::ostream* os) {
  *os << c.what;
}

const ErrorLinesCase kCases[] = {
    {"/c over every file",
     {"/c", "*.gif", "out/"},
     kNotGif + kCutCopied + kDeniedMessage + kDenied,
     2},
    {"/e over every file",
     {"/e", "*.gif", "out/"},
     kNotGif + kCut + kDeniedMessage + kDenied,
     2},
    {"/d over every file",
     {"/d", "*.gif"},
     kNotGif + kCut + kDeniedMessage + kDenied,
     2},
    {"/f over every file",
     {"/f", "*.gif", "hello"},
     kNotGif + kCut + kDeniedMessage + kDenied,
     2},
    {"/i over every file",
     {"/i", "*.gif"},
     kNotGif + kCut + kDeniedMessage + kDenied,
     2},
    // The records tell of the trouble on standard output; the error output
    // lists it the same way.
    {"/i --json over every file",
     {"/i", "--json", "*.gif"},
     kNotGif + kCut + kDenied,
     2},
    {"/f --json over every file",
     {"/f", "--json", "*.gif", "hello"},
     kNotGif + kCut + kDenied,
     2},
    // Quiet drops the blank lines of the screen texts, never a line.
    {"-q /i over every file",
     {"-q", "/i", "*.gif"},
     kNotGif + kCut +
         "Error opening source GIF file d.gif: Permission denied\n" + kDenied,
     2},
    {"/c --in-place keeps a cut source",
     {"/c", "--in-place", "c.gif", "--comment", "z"},
     "picnote: c.gif: ends before its trailer; kept as it is\n",
     2},
    {"a directory named as the source",
     {"/i", "pics.gif"},
     "picnote: pics.gif: Is a directory\n",
     2},
    {"a text file that cannot be opened",
     {"/c", "a.gif", "out/a.gif", "none.txt"},
     "\n\nError opening text file none.txt: No such file or directory\n"
     "picnote: none.txt: No such file or directory\n",
     2},
    {"a fixed destination name taken by the first file",
     {"/c", "a*.gif", "out/one.gif"},
     "\n\nError opening destination GIF file: No such file or directory\n"
     "picnote: a2.gif: no destination name left for its copy\n",
     2},
    {"an existing destination that is no GIF",
     {"/c", "a.gif", "plain.txt"},
     "\npicnote: plain.txt: is no GIF file and was kept; --overwrite "
     "replaces it\n",
     2},
    {"a destination that is the source",
     {"/c", "a.gif", "A.GIF"},
     "picnote: A.GIF: is an input of this run; not written over\n",
     2},
    {"a text file that is the source",
     {"/e", "a.gif", "a.gif"},
     "picnote: a.gif: is the source itself; not written over\n",
     2},
    {"a copy the pattern matches again",
     {"/c", "a*.gif", "a2.gif", "--overwrite", "--comment", "z"},
     "picnote: a2.gif: written by this run; not read as a source\n",
     0},
    {"a folder under -r that cannot be read",
     {"/i", "-r", "tree/*.gif"},
     "picnote: tree/locked/: cannot read directory: Permission denied\n",
     2},
    {"a listed name that is not there",
     {"/i", "--files-from", "list.txt"},
     "picnote: missing.gif: No such file or directory\n" + kNotGif,
     2},
};

/// The folder, and runs in it as nobody.
class NobodyFolder : public testing::Test {
 protected:
  void SetUp() override {
    wrapper_ = as_nobody();
    if (wrapper_.empty()) {
      GTEST_SKIP() << "cannot run the binary as nobody here (needs root, "
                      "setpriv or runuser, and a binary nobody can reach)";
    }
    make_folder(dir_);
    if (!others_can_reach(dir_.path())) {
      GTEST_SKIP() << "nobody cannot reach " << dir_.path();
    }
  }

  BinaryRun picnote(const std::vector<std::string>& args) {
    RunOptions options;
    options.dir = dir_.path();
    options.wrapper = wrapper_;
    return run_binary(args, options);
  }

  std::vector<std::string> wrapper_;
  TempDir dir_;
};

class ErrorLinesRun : public NobodyFolder,
                      public testing::WithParamInterface<ErrorLinesCase> {};

TEST_P(ErrorLinesRun, NamesEveryFileInTroubleOnceInWalkOrder) {
  const ErrorLinesCase& c = GetParam();
  const BinaryRun run = picnote(c.args);
  EXPECT_EQ(run.err, c.err) << describe(run);
  EXPECT_EQ(run.exit_status, c.status) << describe(run);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorLinesRun, testing::ValuesIn(kCases));

/// The lines of text that are not empty.
std::string without_blank_lines(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text[start] != '\n') kept.append(text, start, end - start);
    start = end;
  }
  return kept;
}

class QuietErrorLines : public NobodyFolder {};

// Every command: -q changes what goes to standard output, and of the error
// output only its blank lines; of the status only a search's that found a
// file, 0 after the errors as with grep -q.
TEST_F(QuietErrorLines, AreTheLinesOfTheRunWithoutIt) {
  const std::vector<std::vector<std::string>> commands = {
      {"/c", "*.gif", "out/"},  {"/e", "*.gif", "out/"}, {"/d", "*.gif"},
      {"/f", "*.gif", "hello"}, {"/i", "*.gif"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    const BinaryRun loud = picnote(args);
    std::vector<std::string> quiet_args = {"-q"};
    quiet_args.insert(quiet_args.end(), args.begin(), args.end());
    const BinaryRun quiet = picnote(quiet_args);
    EXPECT_EQ(quiet.err, without_blank_lines(loud.err)) << describe(quiet);
    EXPECT_EQ(quiet.err, kNotGif + (args[0] == "/c" ? kCutCopied : kCut) +
                             without_blank_lines(kDeniedMessage) + kDenied);
    EXPECT_EQ(loud.exit_status, 2);
    EXPECT_EQ(quiet.exit_status, args[0] == "/f" ? 0 : 2);
  }
}

}  // namespace
