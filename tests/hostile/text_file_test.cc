// Where the create command finds its text file, and what a missing one does,
// end to end: the built binary runs in a small folder with its output on
// pipes, and the tests look at the exact bytes of every copy.

#include <dirent.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/temp_dir.h"

namespace {

/// sub/a.gif has a comment before its image; sub/b.gif has none.
const std::string kWithComment =
    GifBytes::header().comment("old").image().trailer().str();
const std::string kWithoutComment = GifBytes::header().image().trailer().str();

// The new text takes the place of the old comment, before the image.
std::string copy_of_a(const std::string& text) {
  return GifBytes::header().comment(text).image().trailer().str();
}
// With no comment to replace, the text goes in just before the trailer.
std::string copy_of_b(const std::string& text) {
  return GifBytes::header().image().comment(text).trailer().str();
}

class TextFile : public testing::Test {
 protected:
  // Built anew for each test. both.txt differs between the two folders, so the comment in a copy
  // tells which one was read. side.txt ends in the byte 1A, which must not reach the comment.
  TextFile() {
    dir_.write("sub/a.gif", kWithComment);
    dir_.write("sub/b.gif", kWithoutComment);
    dir_.write("note.txt", "Hello world");
    dir_.write("crlf.txt", "line one\r\nline two\r\n");
    dir_.write("sub/side.txt", "beside\x1a");
    dir_.write("both.txt", "here");
    dir_.write("sub/both.txt", "there");
    dir_.mkdir("out");
  }

  // Running inside the folder makes it the current directory, so the tests can use relative names
  // and expect them unchanged in messages.
  BinaryRun picnote(const std::vector<std::string>& args) {
    RunOptions options;
    options.dir = dir_.path();
    return run_binary(args, options);
  }

  TempDir dir_;
};

struct FoundCase {
  const char* name;
  std::string text_file;  // as typed
  std::string comment;    // what both copies hold
};

TEST_F(TextFile, IsLookedForBesideTheSourceThenInTheCurrentDirectory) {
  // "note" gets the extension .TXT and still finds note.txt, as the case of a name does not matter
  // here. "sub/both.txt" names its own directory, so it is read from there.
  const FoundCase cases[] = {
      {"only in the current directory", "note.txt", "Hello world"},
      {"typed in capitals", "NOTE.TXT", "Hello world"},
      {"without its extension", "note", "Hello world"},
      {"line ends kept", "crlf.txt", "line one\r\nline two\r\n"},
      {"only beside the source", "side.txt", "beside"},
      {"in both places", "both.txt", "there"},
      {"directory typed", "sub/both.txt", "there"},
  };
  for (const FoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRun run = picnote({"/c", "sub/*.gif", "out/*.*", c.text_file});
    EXPECT_EQ(
        run.out,
        kBanner + " \nCreating out/a.gif  \nCreating out/b.gif " + " \nDone.\n")
        << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    // Compared as hex so that a failure shows line ends and other unprintable bytes.
    EXPECT_EQ(hex(dir_.read("out/a.gif")), hex(copy_of_a(c.comment)));
    EXPECT_EQ(hex(dir_.read("out/b.gif")), hex(copy_of_b(c.comment)));
  }
}

struct MissingCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

TEST_F(TextFile, NamedButMissingEndsTheRunBeforeAnythingIsWritten) {
  // c.gif lies in the current directory, where both places to look are the same; its error
  // therefore names one path. folder.txt has a fitting name but cannot be read as text, which
  // gives a different error.
  dir_.write("c.gif", kWithComment);
  dir_.mkdir("folder.txt");
  // note.txt does exist in the current directory, yet sub/note.txt is an error: a typed directory
  // rules out the second place.
  const MissingCase cases[] = {
      {"looked for in two places",
       {"/c", "sub/*.gif", "out/*.*", "nothere.txt"},
       "\n\nError opening text file sub/nothere.txt or nothere.txt: No such "
       "file or directory\n"
       "picnote: sub/nothere.txt: No such file or directory (nor "
       "nothere.txt)\n"},
      {"directory typed",
       {"/c", "sub/a.gif", "out/a.gif", "sub/note.txt"},
       "\n\nError opening text file sub/note.txt: No such file or "
       "directory\npicnote: sub/note.txt: No such file or directory\n"},
      {"source in the current directory",
       {"/c", "c.gif", "out/c.gif", "missing"},
       "\n\nError opening text file missing.TXT: No such file or "
       "directory\npicnote: missing.TXT: No such file or directory\n"},
      {"a directory as the text file",
       {"/c", "c.gif", "out/c.gif", "folder.txt"},
       "\n\nError opening text file folder.txt: Is a directory\n"
       "picnote: folder.txt: Is a directory\n"},
  };
  // Taken after the test's own files are made and before the first run, so that a later difference
  // can come only from the runs.
  const std::set<std::string> before = directory_listing(dir_.path());
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRun run = picnote(c.args);
    EXPECT_EQ(run.out, kBanner) << describe(run);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(directory_listing(dir_.at("out")), std::set<std::string>{});
  }
  EXPECT_EQ(directory_listing(dir_.path()), before);
}

TEST_F(TextFile, FoundInTheCurrentDirectoryItIsNeverWrittenOver) {
  // note.txt is both destination and text file. There is no sub/note.txt, so the text is found in
  // the current directory, at the very path the copy would be written to.
  BinaryRun run = picnote({"/c", "sub/a.gif", "note.txt", "note.txt"});
  EXPECT_NE(run.out.find(" \nWARNING - Cannot overwrite note.txt"),
            std::string::npos)
      << describe(run);
  EXPECT_EQ(dir_.read("note.txt"), "Hello world");
}

TEST_F(TextFile, UnderAWildcardAMissingOneCostsOnlyThatSourcesComment) {
  // "*" stands for the source's own name, so a.gif looks for a.TXT and b.gif for b.TXT. Only b.TXT
  // exists, and only in the current directory.
  dir_.write("b.TXT", "bee");
  BinaryRun run = picnote({"/c", "sub/*.gif", "out/*.*", "*"});
  // b.gif is still copied after the error on a.gif, but the output ends without "Done.".
  EXPECT_EQ(run.out, kBanner + " \nCreating out/a.gif  \nCreating out/b.gif ")
      << describe(run);
  EXPECT_EQ(run.err,
            "\n\nError opening text file sub/a.TXT or a.TXT: No such file or "
            "directory\n"
            "picnote: sub/a.TXT: No such file or directory (nor a.TXT)\n");
  EXPECT_EQ(run.exit_status, 2);
  // The source's old comment is dropped even though no text was found to replace it.
  EXPECT_EQ(hex(dir_.read("out/a.gif")), hex(kWithoutComment));
  EXPECT_EQ(hex(dir_.read("out/b.gif")), hex(copy_of_b("bee")));
}

}  // namespace
