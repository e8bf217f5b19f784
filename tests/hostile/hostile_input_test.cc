// Hostile and broken input, end to end: the built binary runs with its
// output on pipes (the plain face), and the tests look at exactly what it
// printed, how it ended and what it left on the disk.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/padded_name.h"
#include "support/temp_dir.h"

namespace {

/// A GIF with one comment, and what the create command makes of it when no
/// text file is named.
const std::string kGif =
    GifBytes::header().comment("hello").image().trailer().str();
const std::string kGifWithoutComment =
    GifBytes::header().image().trailer().str();

/// The info entry of kGif under its display name.
std::string info_entry(const std::string& display_name) {
  // The fixed second line fits only files built from GifBytes::header() with its default size,
  // colours and version plus a comment. The caller passes the name exactly as the screen shows it,
  // already padded or escaped, because nothing is added to it here.
  return display_name +
         "\n        89a - 1 X 1, 2 colors noninterlaced with Comments\n";
}

// GoogleTest builds a new fixture object for each test, so every test starts in a directory of its
// own. The binary runs with that directory as its folder, which lets the tests use the same short
// names in arguments, in expected messages and in calls on dir_.
class HostileInput : public testing::Test {
 protected:
  BinaryRun picnote(const std::vector<std::string>& args,
                    RunOptions options = {}) {
    // The options arrive by value, so a test can pass the same RunOptions to several runs and its
    // own object stays unchanged. A dir set by the caller is overwritten here.
    options.dir = dir_.path();
    return run_binary(args, options);
  }

  TempDir dir_;
};

// ---------------------------------------------------------------- no match

struct NoMatchCase {
  const char* what;
  std::vector<std::string> args;
  std::string out;
  // Compared as a whole, so an empty string demands that nothing at all was written to the error
  // output.
  std::string err;
  int status;
};

// A pattern that matches nothing did no harm: status 0. A name without a
// wildcard was meant to be a file, and that it is none fails the run.
TEST_F(HostileInput, NamesThatMatchNoFileEndTheRunWithNoFilesFound) {
  // Two directories carry names that *.gif matches, so the pattern cases have something to match
  // that is still not a file. They also serve the cases that name a directory, with and without
  // its extension.
  dir_.mkdir("pics.gif");
  dir_.mkdir("more.gif");
  // One snapshot serves all the cases, since none of them may add or remove an entry. Compared
  // again after the loop, it shows that no out.gif, text file or missing folder was created.
  const std::set<std::string> before = directory_listing(dir_.path());
  // The closing text depends on the command even when nothing was found: /c and /e still print
  // "Done.", /f prints its count, and /i adds nothing. The name "pics" is reported as missing,
  // under the name as typed, although pics.gif exists as a directory, while "pics.gif" itself is
  // reported as a directory.
  const NoMatchCase cases[] = {
      {"missing file",
       {"/i", "nothere.gif"},
       kBanner + "No files found.\n",
       "picnote: nothere.gif: No such file or directory\n",
       2},
      {"missing file, create",
       {"/c", "nothere.gif", "out.gif"},
       kBanner + "No files found.\n \nDone.\n",
       "picnote: nothere.gif: No such file or directory\n",
       2},
      {"missing file, extract",
       {"/e", "nothere"},
       kBanner + "No files found.\n \nDone.\n",
       "picnote: nothere: No such file or directory\n",
       2},
      {"missing folder",
       {"/i", "nodir/a.gif"},
       kBanner + "No files found.\n",
       "picnote: nodir/a.gif: No such file or directory\n",
       2},
      {"pattern matching only directories",
       {"/i", "*.gif"},
       kBanner + "No files found.\n",
       "",
       0},
      {"directories, create",
       {"/c", "*.gif", "*.new"},
       kBanner + "No files found.\n \nDone.\n",
       "",
       0},
      {"a directory named",
       {"/f", "pics.gif", "word"},
       kBanner + "Searching pics.gif for WORD No files found.\n \n\nFound in "
                 "0 of 0 files.\n",
       "picnote: pics.gif: Is a directory\n",
       2},
      {"a directory named without its extension",
       {"/i", "pics"},
       kBanner + "No files found.\n",
       "picnote: pics: No such file or directory\n",
       2},
  };
  for (const NoMatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryRun run = picnote(c.args);
    // The two outputs are checked apart, so the tests fix what each one holds but not how their
    // lines would mix on a screen.
    EXPECT_EQ(run.out, c.out) << describe(run);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.status) << describe(run);
  }
  EXPECT_EQ(directory_listing(dir_.path()), before);
}

// ------------------------------------------------------------ no read right

TEST_F(HostileInput, FileWithoutReadRightIsReportedAndTheRunGoesOn) {
  // Permission bits do not stop root from reading a file, so the denial has to be provoked under
  // another user. An empty wrapper means that this switch of user is not possible here.
  std::vector<std::string> wrapper = as_nobody();
  if (wrapper.empty()) {
    GTEST_SKIP() << "cannot run the binary as nobody here (needs root, "
                    "setpriv or runuser, and a binary nobody can reach)";
  }
  // The other user needs write permission as well as search permission on the directory, because
  // the create run below puts open.new into it. The directories above it are not changed by this
  // call, which is why reachability is tested separately afterwards.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  if (!others_can_reach(dir_.path())) {
    GTEST_SKIP() << "nobody cannot reach " << dir_.path();
  }
  dir_.write("open.gif", kGif);
  dir_.write("secret.gif", kGif);
  // Mode 0 takes away the right to read the contents but leaves the name in the directory. The
  // wildcard therefore still finds secret.gif, and the failure comes when the file is opened.
  ASSERT_EQ(chmod(dir_.at("secret.gif").c_str(), 0), 0);
  RunOptions options;
  options.wrapper = wrapper;

  BinaryRun info = picnote({"/i", "*.gif"}, options);
  // open.gif gets its full entry and secret.gif none on this output. The status is 2 all the same:
  // one unreadable file decides it, however many others went well.
  EXPECT_EQ(info.out, kBanner + info_entry(padded("open.gif")))
      << describe(info);
  EXPECT_EQ(info.err,
            "\n\nError opening source GIF file secret.gif: Permission denied\n"
            "picnote: secret.gif: Permission denied\n");
  EXPECT_EQ(info.exit_status, 2);

  // The destination is created only once the source is open: nothing of
  // secret.gif is written, open.gif is copied, and "Done." is not claimed.
  BinaryRun create = picnote({"/c", "*.gif", "*.new"}, options);
  EXPECT_EQ(create.out,
            kBanner + " \nCreating open.new " + " \nCreating secret.new ")
      << describe(create);
  EXPECT_EQ(create.err,
            "\n\nError opening source GIF file secret.gif: Permission denied\n"
            "picnote: secret.gif: Permission denied\n");
  EXPECT_EQ(create.exit_status, 2);
  // The copy made before the failure is complete and stays on the disk.
  EXPECT_EQ(dir_.read("open.new"), kGifWithoutComment);
  EXPECT_FALSE(dir_.exists("secret.new"));
}

// ------------------------------------------------------------- short files

/// A scan command and all it prints for a file shorter than a GIF header.
struct ShortFileCommand {
  std::vector<std::string> args;
  // Holds everything from the banner to the closing line, and applies to each length tried,
  // because the answer does not depend on how many header bytes are there.
  std::string out_for_non_gif;
};

// A GIF header with its screen descriptor takes 13 bytes, so the lengths 0 to 12 cover every
// incomplete one. From 3 bytes on the file does begin with "GIF", yet the scanning commands still
// refuse it, unlike create in the next test.
TEST_F(HostileInput, FilesShorterThanTheHeaderAreNotTakenForGifs) {
  const std::string not_gif =
      " \n" + padded("s.gif") + " is not recognized as GIF format.\n";
  // /f counts the refused file as searched, hence "0 of 1 files", whereas a directory in its place
  // gives "0 of 0". The line breaks before the closing text differ between /e and /d and are part
  // of the comparison.
  const ShortFileCommand scans[] = {
      {{"/i", "s.gif"}, kBanner + not_gif},
      {{"/e", "s.gif"}, kBanner + not_gif + " \nDone.\n"},
      {{"/d", "s.gif"}, kBanner + not_gif + "Done.\n"},
      {{"/f", "s.gif", "hello"},
       kBanner + "Searching s.gif for HELLO " + not_gif +
           " \n\nFound in 0 of 1 files.\n"},
  };
  for (std::size_t n = 0; n <= 12; ++n) {
    SCOPED_TRACE("file of " + std::to_string(n) + " bytes");
    // Each round replaces s.gif with a prefix one byte longer, beginning with the empty file at n
    // = 0.
    dir_.write("s.gif", kGif.substr(0, n));
    for (const ShortFileCommand& c : scans) {
      SCOPED_TRACE(c.args[0]);
      BinaryRun run = picnote(c.args);
      EXPECT_EQ(run.out, c.out_for_non_gif) << describe(run);
      EXPECT_EQ(run.err, "picnote: s.gif: not a GIF file\n");
      EXPECT_EQ(run.exit_status, 2);
      // Being the sole entry, s.gif also shows that /e left no empty text file behind.
      EXPECT_EQ(directory_listing(dir_.path()), std::set<std::string>{"s.gif"});
    }
  }
}

// Create draws its line at the three signature bytes. Below that it writes nothing; from 3 to 12
// bytes it writes a full header and reports the early end. Both outcomes give status 2, so only
// the message and the presence of out.gif tell them apart.
TEST_F(HostileInput, CreateFillsAShortHeaderWithZerosAndSaysTheFileEnded) {
  const std::string creating = kBanner + " \nCreating out.gif ";
  for (std::size_t n = 0; n <= 12; ++n) {
    SCOPED_TRACE("file of " + std::to_string(n) + " bytes");
    const std::string source = kGif.substr(0, n);
    dir_.write("s.gif", source);
    BinaryRun run = picnote({"/c", "s.gif", "out.gif"});
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    EXPECT_EQ(run.err,
              n < 3 ? "picnote: s.gif: not a GIF file\n"
                    : "picnote: s.gif: ends before its trailer; the copy "
                      "holds what there was\n");
    if (n < 3) {
      // Not even the signature: nothing is written.
      EXPECT_EQ(run.out, creating + " \n" + padded("s.gif") +
                             " is not recognized as GIF format.\n \nDone.\n");
      EXPECT_FALSE(dir_.exists("out.gif"));
      continue;
    }
    EXPECT_EQ(run.out,
              creating + " \nEnd of file. Invalid GIF format.\n \nDone.\n");
    // The expected copy is the source padded with zeros to 13 bytes, with the version then set to
    // 89a. For n = 4 the source "GIF8" gets nine zeros, and the replacement turns bytes 3 to 5
    // into "89a". From n = 6 on the version is already whole and the replacement changes nothing.
    std::string header = source + std::string(13 - n, '\0');
    header.replace(3, 3, "89a");
    // Compared as hex so that the zero bytes can be read in a failure message.
    EXPECT_EQ(hex(dir_.read("out.gif")), hex(header));
    EXPECT_EQ(dir_.read("s.gif"), source);
    // Without this the next round would meet an existing destination, and a copy left from this
    // round could pass for its result.
    unlink(dir_.at("out.gif").c_str());
  }
}

// ------------------------------------------------------------- exit status

/// A folder of files (fN/ for the Nth case) and the status and error output
/// of each command over all of them, in the order /c, /e, /d, /f, /i.
struct StatusCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  // Index i here, in errs and in the runs array of the test means the same command, so the three
  // must keep one order and one length.
  std::array<int, 5> statuses;
  std::array<std::string, 5> errs;
};

// The exit status has to reveal one bad file among good ones, for all five commands. The sound
// cases guard the other side: a stray zero between blocks or the older 87a version must not raise
// the status.
TEST_F(HostileInput, StatusTellsAScriptOfEveryFileThatWasNoGifOrEndedEarly) {
  const std::string cut = GifBytes::header().image().str();
  const std::string cut_after_comment =
      GifBytes::header().comment("hello").image().str();
  const std::string stray_zero = GifBytes::header()
                                     .image()
                                     .raw({0})
                                     .image()
                                     .comment("hello")
                                     .trailer()
                                     .str();
  const std::string old = GifBytes::header("87a").image().trailer().str();
  // The folder numbers in these messages follow the position in cases: the fourth case runs in f4,
  // the fifth in f5, the sixth in f6. Inserting or reordering cases means changing these strings
  // too.
  const std::string not_gif = "picnote: f4/b.gif: not a GIF file\n";
  // Create words the early end differently from the other four commands, because it leaves a
  // partial copy to tell about. The text begins after the name, which each case puts in front.
  const std::string copied_cut =
      ": ends before its trailer; the copy holds what there was\n";
  const std::string cut_short = "picnote: f5/b.gif: ends before its trailer\n";
  const std::string cut_after = "picnote: f6/a.gif: ends before its trailer\n";
  const StatusCase cases[] = {
      {"sound files",
       {{"a.gif", kGif}, {"b.gif", kGifWithoutComment}},
       {0, 0, 0, 0, 0},
       {"", "", "", "", ""}},
      {"a stray zero byte",
       {{"a.gif", stray_zero}},
       {0, 0, 0, 0, 0},
       {"", "", "", "", ""}},
      {"GIF87a, walked alike",
       {{"a.gif", kGif}, {"b.gif", old}},
       {0, 0, 0, 0, 0},
       {"", "", "", "", ""}},
      {"one not a GIF",
       {{"a.gif", kGif}, {"b.gif", "PNG and so on"}},
       {2, 2, 2, 2, 2},
       {not_gif, not_gif, not_gif, not_gif, not_gif}},
      {"one cut short",
       {{"a.gif", kGif}, {"b.gif", cut}},
       {2, 2, 2, 2, 2},
       {"picnote: f5/b.gif" + copied_cut, cut_short, cut_short, cut_short,
        cut_short}},
      // The info command walks on past the comment and meets the end too.
      {"cut after the comment",
       {{"a.gif", cut_after_comment}},
       {2, 2, 2, 2, 2},
       {"picnote: f6/a.gif" + copied_cut, cut_after, cut_after, cut_after,
        cut_after}},
  };
  int folder = 0;
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter is raised before use, so the first case gets f1/.
    const std::string in = "f" + std::to_string(++folder) + "/";
    dir_.mkdir(in + "out");
    for (const auto& [name, bytes] : c.files) dir_.write(in + name, bytes);
    const struct {
      std::vector<std::string> args;
      const char* closing;
    } runs[] = {
        {{"/c", in + "*.gif", in + "out/*.*"}, " \nDone.\n"},
        {{"/e", in + "*.gif", in + "out/"}, " \nDone.\n"},
        {{"/d", in + "*.gif"}, "Done.\n"},
        {{"/f", in + "*.gif", "hello"}, " files.\n"},
        {{"/i", in + "*.gif"}, "\n"},
    };
    // All five commands run over the same folder one after another, so a command that damaged the
    // sources would show in the results of the later ones.
    for (std::size_t i = 0; i < std::size(runs); ++i) {
      SCOPED_TRACE(runs[i].args[0]);
      BinaryRun run = picnote(runs[i].args);
      EXPECT_EQ(run.exit_status, c.statuses[i]) << describe(run);
      EXPECT_EQ(run.err, c.errs[i]);
      // The screen still closes as always: the status and the error output
      // tell.
      EXPECT_TRUE(run.out.ends_with(runs[i].closing)) << describe(run);
    }
  }
}

// ------------------------------------------------------------- unsafe names

TEST_F(HostileInput, UnsafeNamesAreShownEscapedAndWrittenAsThemselves) {
  // Three kinds of trouble: a line break, an escape sequence that clears a terminal, and two bytes
  // that cannot occur in UTF-8. Their first letters a, e and u fix the order in which the wildcard
  // run lists them.
  const std::string newline = "a\nb";
  const std::string escape = "e\x1b[2Jx";
  const std::string not_utf8 = "u\xff\xfe";
  for (const std::string& stem : {newline, escape, not_utf8}) {
    dir_.write(stem + ".gif", kGif);
  }

  BinaryRun info = picnote({"/i", "*.gif"});
  // The line break is printed as it is, the escape byte as ^[ and the invalid bytes as \xff and
  // \xfe. Padding to 12 counts the bytes of the real name, not the characters shown: the second
  // name has 10 bytes and gets two spaces, the third has 7 and gets five.
  EXPECT_EQ(info.out, kBanner + info_entry(padded("a\nb.gif")) +
                          info_entry("e^[[2Jx.gif  ") +
                          info_entry("u\\xff\\xfe.gif     "))
      << describe(info);
  EXPECT_EQ(info.exit_status, 0);

  BinaryRun create = picnote({"/c", "*.gif", "*.new"});
  EXPECT_EQ(create.out, kBanner + " \nCreating a\nb.new " +
                            " \nCreating e^[[2Jx.new " +
                            " \nCreating u\\xff\\xfe.new " + " \nDone.\n")
      << describe(create);
  EXPECT_EQ(create.exit_status, 0);

  BinaryRun extract = picnote({"/e", "*.gif"});
  EXPECT_EQ(extract.exit_status, 0) << describe(extract);
  // The search for a raw escape byte covers the extract run too, whose output is not compared in
  // full.
  for (const BinaryRun* run : {&info, &create, &extract}) {
    EXPECT_EQ(run->out.find('\x1b'), std::string::npos) << describe(*run);
    EXPECT_EQ(run->err, "");
  }
  // On the disk the names keep their raw bytes: the copy and the text file are looked up under the
  // unescaped stem. Extract was given no text file name, so it used the stem with .TXT.
  for (const std::string& stem : {newline, escape, not_utf8}) {
    // The stem goes into the trace as hex, which keeps its control bytes out of the test log.
    SCOPED_TRACE(hex(stem));
    EXPECT_EQ(dir_.read(stem + ".new"), kGifWithoutComment);
    EXPECT_EQ(dir_.read(stem + ".TXT"), "hello\x1a");
    EXPECT_EQ(dir_.read(stem + ".gif"), kGif);
  }
}

// --------------------------------------------------------------- long names

struct LongNameCase {
  const char* what;
  std::vector<std::string> args;
  std::string refused;  ///< the name the message gives
};

// On Linux a name component may have 255 bytes and a path 4096 including its closing zero byte.
// Each case exceeds one of these limits by a single byte, in one of the places where a command
// takes a name.
TEST_F(HostileInput, NamesOverTheLimitsAreRefusedBeforeAnythingIsOpened) {
  dir_.write("ok.gif", kGif);
  const std::string x252(252, 'x');
  const std::string component256 = x252 + ".gif";
  // The escape sequence is 4 bytes long, so this component has 4 + 252 = 256 bytes. The message
  // shows it one character longer, as the escape byte becomes ^[.
  const std::string escaped256 = "\x1b[2J" + x252;
  std::string path4096;
  while (path4096.size() < 4090) path4096 += "d/";
  // The loop stops at exactly 4090 bytes, and these six letters bring the path to 4096. No
  // component is longer than six bytes, so only the length of the whole path can cause the
  // refusal.
  path4096 += "ab.gif";
  path4096.resize(4096, 'g');
  // Where .GIF would be added to the name, the message still gives it as typed, with its 252
  // letters. ok.gif exists, so in the cases that use it the refusal cannot come from a missing
  // source.
  const LongNameCase cases[] = {
      {"source component of 256", {"/i", component256}, component256},
      {"source that .GIF makes 256", {"/i", x252}, x252},
      {"source path of 4096", {"/i", path4096}, path4096},
      {"destination component of 256",
       {"/c", "ok.gif", component256},
       component256},
      {"destination path of 4096", {"/c", "ok.gif", path4096}, path4096},
      {"text file component of 256",
       {"/c", "ok.gif", "out.gif", x252 + ".txt"},
       x252 + ".txt"},
      {"extract text file of 256",
       {"/e", "ok.gif", component256},
       component256},
      {"control bytes in a long name",
       {"/e", "ok.gif", escaped256},
       "^[[2J" + x252},
  };
  const std::set<std::string> before = directory_listing(dir_.path());
  for (const LongNameCase& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryRun run = picnote(c.args);
    // Only the banner appears, with neither "Creating" nor "No files found.", which places the
    // refusal before the search for files as well as before the copy.
    EXPECT_EQ(run.out, kBanner) << describe(run);
    EXPECT_EQ(run.err, "Name too long: " + c.refused + "\n") << describe(run);
    EXPECT_EQ(run.exit_status, 2);
  }
  EXPECT_EQ(directory_listing(dir_.path()), before);
}

// The counterpart of the test above: 251 letters and four for the extension make 255 bytes, the
// longest component still accepted. Source and destination are both tried at that length.
TEST_F(HostileInput, NamesAtTheLimitsAreTaken) {
  const std::string name255 = std::string(251, 'n') + ".gif";
  dir_.write(name255, kGif);

  // 251 letters become 255 with ".GIF", which matches name255.
  for (const std::string& source : {name255, std::string(251, 'n')}) {
    BinaryRun info = picnote({"/i", source});
    // Both spellings of the source lead to the same entry: the screen shows the name found on the
    // disk, with its small .gif, not the typed one with .GIF added.
    EXPECT_EQ(info.out, kBanner + info_entry(name255)) << describe(info);
    EXPECT_EQ(info.exit_status, 0);
  }

  const std::string dest255 = std::string(251, 'c') + ".gif";
  BinaryRun create = picnote({"/c", name255, dest255});
  EXPECT_EQ(create.exit_status, 0) << describe(create);
  EXPECT_EQ(dir_.read(dest255), kGifWithoutComment);
}

// ------------------------------------------------------ destination trouble

TEST_F(HostileInput, DestinationInAMissingDirectoryIsReportedAndNotMade) {
  // A sound source leaves the destination as the one possible cause. Both commands stop after
  // "Creating" without "Done.", and the listing at the end shows that neither nodir nor a leftover
  // file was made.
  dir_.write("ok.gif", kGif);
  BinaryRun create = picnote({"/c", "ok.gif", "nodir/out.gif"});
  EXPECT_EQ(create.out, kBanner + " \nCreating nodir/out.gif ")
      << describe(create);
  EXPECT_EQ(create.err,
            "\n\nError opening destination GIF file nodir/out.gif: No such "
            "file or directory\n"
            "picnote: nodir/out.gif: No such file or directory\n");
  EXPECT_EQ(create.exit_status, 2);

  BinaryRun extract = picnote({"/e", "ok.gif", "nodir/out.txt"});
  EXPECT_EQ(extract.out, kBanner + " \nCreating nodir/out.txt ")
      << describe(extract);
  EXPECT_EQ(extract.err,
            "\n\nError opening destination text file nodir/out.txt: No such "
            "file or directory\n"
            "picnote: nodir/out.txt: No such file or directory\n");
  EXPECT_EQ(extract.exit_status, 2);
  EXPECT_EQ(directory_listing(dir_.path()), std::set<std::string>{"ok.gif"});
}

// Writing to /dev/full fails as on a disk without space. This trouble gives status 1 and ends the
// run, unlike an unreadable or broken file, which gives status 2.
TEST_F(HostileInput, FullDiskEndsTheRunWithStatusOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  ASSERT_EQ(symlink("/dev/full", dir_.at("full.txt").c_str()), 0);
  // A chain longer than the transfer buffer fails inside the copy, a small
  // file at the close.
  std::string big_image(60000, 'p');
  dir_.write("big.gif", GifBytes::header().image(0, big_image).trailer().str());
  dir_.write("ok.gif", kGif);

  // The wildcard run ends at once: big.gif, sorted first, fails and ok.gif is
  // not tried.
  for (const char* source : {"ok.gif", "*.gif"}) {
    SCOPED_TRACE(source);
    // The two sources reach the two places of failure: ok.gif is small enough to fail at the
    // close, while the wildcard takes big.gif first, which fails during the copy. The screen must
    // be the same for both.
    BinaryRun run = picnote({"/c", source, "/dev/full"});
    // The message about the full disk belongs to the normal output, so the error output stays
    // empty. The name is padded in the error line but not after "Creating"; extract, further down,
    // pads it in both.
    EXPECT_EQ(run.out, kBanner + " \nCreating /dev/full " +
                           " \nError writing " + padded("/dev/full") +
                           "\nDisk is probably full.\n")
        << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 1);
  }

  BinaryRun extract = picnote({"/e", "ok.gif", "full.txt"});
  EXPECT_EQ(extract.out, kBanner + " \nCreating " + padded("full.txt") + " " +
                             " \nError writing " + padded("full.txt") +
                             "\nDisk is probably full.\n")
      << describe(extract);
  EXPECT_EQ(extract.exit_status, 1);
}

// ------------------------------------------------------- FIFOs and devices

TEST_F(HostileInput, FifosAndDevicesAreNeverOpenedAsSources) {
  dir_.write("ok.gif", kGif);
  // Besides the one regular file there is a FIFO without a writer, a device that delivers zeros
  // without end and a link to the terminal. Reading any of the three could keep the run from
  // finishing.
  ASSERT_EQ(mkfifo(dir_.at("fifo.gif").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", dir_.at("zero.gif").c_str()), 0);
  ASSERT_EQ(symlink("/dev/tty", dir_.at("tty.gif").c_str()), 0);

  // A wildcard walks only the regular file; a named FIFO or device is not
  // found at all, which fails the run as a missing file does. A blocking
  // open of the FIFO would hang the run.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {{"/i", "*.gif"}, kBanner + info_entry(padded("ok.gif")), "", 0},
      {{"/f", "*", "hello"},
       kBanner + "Searching *.GIF for HELLO " + " \nFound in : " +
           padded("ok.gif") + " " + " \n\nFound in 1 of 1 files.\n",
       "",
       0},
      {{"/i", "fifo.gif"},
       kBanner + "No files found.\n",
       "picnote: fifo.gif: Not a regular file\n",
       2},
      {{"/d", "zero.gif"},
       kBanner + "No files found.\nDone.\n",
       "picnote: zero.gif: Not a regular file\n",
       2},
      {{"/c", "fifo.gif", "out.gif"},
       kBanner + "No files found.\n \nDone.\n",
       "picnote: fifo.gif: Not a regular file\n",
       2},
  };
  for (const Case& c : cases) {
    // Two cases use /i, so the trace needs the file name as well as the command.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    BinaryRun run = picnote(c.args);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.out, c.out) << describe(run);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.status);
  }
  EXPECT_FALSE(dir_.exists("out.gif"));
}

// Opening a FIFO normally waits until the other end is opened too. Here the text file would wait
// for a writer and a destination for a reader, and neither ever comes.
TEST_F(HostileInput, AFifoAsTextFileOrDestinationNeverBlocks) {
  dir_.write("ok.gif", kGif);
  ASSERT_EQ(mkfifo(dir_.at("fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(dir_.at("fifo.gif").c_str(), 0644), 0);

  // The text file is refused, and so the run ends before anything is
  // written.
  BinaryRun text = picnote({"/c", "ok.gif", "out.gif", "fifo.txt"});
  EXPECT_FALSE(text.hung);
  // The text file is checked before the first "Creating" appears, so out.gif is not even begun.
  EXPECT_EQ(text.out, kBanner);
  EXPECT_EQ(text.err,
            "\n\nError opening text file fifo.txt: Not a regular file\n"
            "picnote: fifo.txt: Not a regular file\n")
      << describe(text);
  EXPECT_EQ(text.exit_status, 2);
  EXPECT_FALSE(dir_.exists("out.gif"));

  // Nobody reads the FIFOs: the destination cannot be opened, and the run
  // says so instead of waiting for a reader.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"/c", "ok.gif", "fifo.gif"},
       "\n\nError opening destination GIF file fifo.gif: No such device or "
       "address\npicnote: fifo.gif: No such device or address\n"},
      {{"/e", "ok.gif", "fifo.txt"},
       "\n\nError opening destination text file fifo.txt: No such device or "
       "address\npicnote: fifo.txt: No such device or address\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    BinaryRun run = picnote(c.args);
    EXPECT_FALSE(run.hung) << describe(run);
    EXPECT_EQ(run.err, c.err) << describe(run);
    EXPECT_EQ(run.exit_status, 2);
  }
}

// ------------------------------------------------------------- closed pipe

TEST_F(HostileInput, OutputPipeClosedEarlyEndsTheRunQuietly) {
  // Far more output than a pipe holds, so the program is still writing when
  // the reader goes.
  for (int i = 0; i < 2000; ++i) {
    // Starting at 10000 gives all the names five digits, so sorting by name keeps f10000.gif
    // first. An entry takes about 71 bytes, which makes some 142,000 for the 2000 files, against
    // the 65,536 that a Linux pipe holds by default.
    dir_.write("f" + std::to_string(10000 + i) + ".gif", kGif);
  }
  // The length 20 must agree with close_out_after below, since run.out holds just what was read
  // before the pipe was closed.
  const std::string head =
      (kBanner + info_entry(padded("f10000.gif"))).substr(0, 20);

  // As after `picnote /i '*.gif' | head -c 20` in a shell: SIGPIPE ends it.
  RunOptions like_a_shell;
  like_a_shell.close_out_after = 20;
  BinaryRun run = picnote({"/i", "*.gif"}, like_a_shell);
  EXPECT_EQ(run.out, head);
  // The run must die of the signal itself, as a shell expects of a program in a pipeline, and not
  // turn it into an exit status or a message.
  EXPECT_EQ(run.signal, SIGPIPE) << describe(run);
  EXPECT_FALSE(run.core_dumped);
  EXPECT_EQ(run.err, "");

  // With SIGPIPE ignored the writes fail instead; the run finishes its files
  // without a word and ends normally.
  RunOptions ignoring = like_a_shell;
  // The copy of the options keeps the early close, so the two runs differ only in how SIGPIPE is
  // treated.
  ignoring.ignore_sigpipe = true;
  run = picnote({"/i", "*.gif"}, ignoring);
  EXPECT_EQ(run.out, head);
  // Output that nobody reads does not count as a failure, so the status stays 0, whereas a
  // destination that cannot be written ends the run with status 1.
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.err, "");
}

}  // namespace
