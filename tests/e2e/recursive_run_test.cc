// -r through the built binary over a small tree: the order in which files
// are visited, what is left out (hidden folders, links to folders, other
// names), unreadable folders, and the copies and text files written into a
// tree of their own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/padded_name.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

/// The tree every case starts from, less its link.
const std::map<std::string, std::string> kTree = {
    {"tree/a.gif",
     GifBytes::header("89a", 3, 2).comment("top a").image().trailer().str()},
    {"tree/B.GIF", GifBytes::header("89a", 4, 4, 0x80)
                       .comment("top b")
                       .image()
                       .trailer()
                       .str()},
    {"tree/notes.txt", "not a picture"},
    {"tree/sub/c.Gif", GifBytes::header("89a", 5, 1)
                           .comment("a deep word")
                           .image()
                           .trailer()
                           .str()},
    {"tree/sub/deeper/d.gif",
     GifBytes::header("89a", 6, 6).image().image().trailer().str()},
    {"tree/.hidden/h.gif",
     GifBytes::header().comment("hidden word").image().trailer().str()},
    {"tree/zeta/e.gif",
     GifBytes::header("89a", 7, 7).comment("last").image().trailer().str()},
};

/// The files a walk of the tree visits, in order.
const std::vector<std::string> kVisited = {
    "tree/B.GIF", "tree/a.gif", "tree/sub/c.Gif", "tree/sub/deeper/d.gif",
    "tree/zeta/e.gif"};

/// A display name: it lines up 12 columns past its own folder.
std::string display_name(const std::string& path) {
  // A path without a slash works too: rfind gives npos, adding 1 wraps to 0, and the folder part
  // is empty. "tree/sub/c.Gif" splits into "tree/sub/" and "c.Gif".
  const std::size_t folder = path.rfind('/') + 1;
  return padded(path.substr(0, folder), path.substr(folder));
}

/// Every file under dir (links not followed), by its path relative to dir.
std::vector<std::string> files_under(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // is_directory() follows links, so a link to a folder would be dropped without the
    // is_symlink() test; with it, "sub/loop" is listed as an entry of its own.
    if (entry.is_symlink() || !entry.is_directory()) {
      names.push_back(entry.path().lexically_relative(dir).string());
    }
  }
  // The iterator promises no order. Sorting by byte value puts ".hidden" before "B.GIF" and
  // capitals before small letters, and the expected lists below are written that way.
  std::sort(names.begin(), names.end());
  return names;
}

// Writes the tree afresh for each test, so a test may add, remove or lock files in it without
// touching the next one.
class RecursiveRun : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, bytes] : kTree) dir_.write(name, bytes);
    // A folder without files: the copy test checks that no counterpart of it appears below the
    // destination.
    dir_.mkdir("tree/alpha");
    // A link back up: followed, the walk would never end.
    ASSERT_EQ(symlink("..", dir_.at("tree/sub/loop").c_str()), 0);
  }

  BinaryRun run(const std::vector<std::string>& args) const {
    RunOptions options;
    options.dir = dir_.path();
    return run_binary(args, options);
  }

  /// What a run without -r writes for one source, read back and removed.
  std::string single_copy(const std::vector<std::string>& args,
                          const std::string& written) const {
    // The run must write to the same name that is read back. Removing the file afterwards lets the
    // same name serve again in a loop and leaves the tree as it was. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    const BinaryRun got = run(args);
    EXPECT_EQ(got.exit_status, 0) << describe(got);
    std::string bytes = dir_.read(written);
    std::filesystem::remove(dir_.at(written));
    return bytes;
  }

  TempDir dir_;
};

TEST_F(RecursiveRun, InfoVisitsEachFolderFilesFirstThenItsFolders) {
  const BinaryRun got = run({"/i", "-r", "tree/*.gif"});
  std::string listing = kBanner;
  // Runs parallel to kVisited, index by index: the first entry belongs to tree/B.GIF (4 X 4), the
  // fourth to tree/sub/deeper/d.gif, which has no comment and so ends in a bare space. A file
  // added to the tree needs an entry in both, at the same place.
  const std::vector<std::string> sizes = {
      "89a - 4 X 4, 2 colors noninterlaced with Comments",
      // The listing says 2 colors where there is no table.
      "89a - 3 X 2, 2 colors noninterlaced with Comments",
      "89a - 5 X 1, 2 colors noninterlaced with Comments",
      "89a - 6 X 6, 2 colors noninterlaced ",
      "89a - 7 X 7, 2 colors noninterlaced with Comments"};
  for (std::size_t i = 0; i < kVisited.size(); ++i) {
    listing += display_name(kVisited[i]) + "\n        " + sizes[i] + "\n";
  }
  EXPECT_EQ(got.out, listing);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
}

TEST_F(RecursiveRun, RecordsNameEachFileBelowThePatternsFolder) {
  if (!have_tool("jq")) GTEST_SKIP() << "jq is not installed";
  for (const std::string option : {"-r", "--recursive"}) {
    SCOPED_TRACE(option);
    // The pattern is in capitals while most names are not, so this also checks that matching
    // ignores case.
    const BinaryRun got = run({"/i", "--json", option, "tree/*.GIF"});
    const std::string json = dir_.write("records.jsonl", got.out);
    std::string files;
    // jq prints one name per line in record order, so the comparison covers the order of the walk
    // as well as the names.
    for (const std::string& name : kVisited) files += name + "\n";
    EXPECT_EQ(command_output("jq -r .file " + shell_quote(json)), files);
    EXPECT_EQ(got.exit_status, 0) << describe(got);
  }
  // A name without wildcards is looked for in every folder, as a pattern.
  const BinaryRun one = run({"/f", "--json", "-r", "tree/c.gif", "word"});
  // 26 characters are 9 for the opening up to the name, 14 for "tree/sub/c.Gif" and 3 up to the
  // next key's opening quote.
  EXPECT_EQ(one.out.substr(0, 26), "{\"file\":\"tree/sub/c.Gif\",\"");
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1);
}

TEST_F(RecursiveRun, FindSearchesTheWholeTreeButHiddenFolders) {
  // The word also stands in tree/.hidden/h.gif. Were that folder searched, there would be a second
  // hit and a count of 6 files.
  const BinaryRun got = run({"/f", "-r", "tree/*.gif", "word"});
  EXPECT_EQ(got.out, kBanner +
                         "Searching tree/*.gif for WORD  \n"
                         "Found in : " +
                         display_name("tree/sub/c.Gif") +
                         "  \n\n"
                         "Found in 1 of 5 files.\n")
      << describe(got);
  EXPECT_EQ(got.exit_status, 0);
}

TEST_F(RecursiveRun, CreateWritesEachCopyUnderItsPathBelowTheDestination) {
  // umask can be read only by setting it, so it is put back at once, before the binary starts and
  // inherits it.
  const mode_t mask = umask(0);
  umask(mask);
  const BinaryRun got = run({"/c", "-r", "tree/*.gif", "out/*.*"});
  EXPECT_EQ(got.exit_status, 0) << describe(got);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(files_under(dir_.at("out")),
            (std::vector<std::string>{"B.GIF", "a.gif", "sub/c.Gif",
                                      "sub/deeper/d.gif", "zeta/e.gif"}));
  for (const std::string& source : kVisited) {
    SCOPED_TRACE(source);
    // Drops the five characters of "tree/": "tree/sub/c.Gif" becomes "out/sub/c.Gif".
    const std::string copy = "out/" + source.substr(5);
    EXPECT_EQ(dir_.read(copy),
              single_copy({"/c", source, "one.gif"}, "one.gif"));
  }
  // Folders are made as mkdir makes them: 0777 less the umask.
  for (const std::string folder : {"out", "out/sub", "out/sub/deeper"}) {
    struct stat st {};
    ASSERT_EQ(stat(dir_.at(folder).c_str(), &st), 0) << folder;
    // 07777 strips the file type bits from st_mode. With a umask of 022 the expected mode is 0755.
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask) << folder;
  }
  EXPECT_FALSE(dir_.exists("out/alpha"));
  EXPECT_FALSE(dir_.exists("out/.hidden"));
}

TEST_F(RecursiveRun, ExtractWritesBesideEachSourceOrBelowANamedFolder) {
  struct Case {
    std::vector<std::string> args;
    std::string below;  ///< Where the text files' tree starts.
    std::string extension;
  };
  // The option is tried before and after the names. Without a name pattern for the output the
  // extension is ".TXT"; "*.txt" brings its own small letters.
  const Case cases[] = {
      {{"/e", "-r", "tree/*.gif"}, "tree/", ".TXT"},
      {{"/e", "tree/*.gif", "notes/", "--recursive"}, "notes/", ".TXT"},
      {{"/e", "-r", "tree/*.gif", "notes/*.txt"}, "notes/", ".txt"},
  };
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"tree/B.GIF", "B"},
      {"tree/a.gif", "a"},
      {"tree/sub/c.Gif", "sub/c"},
      {"tree/zeta/e.gif", "zeta/e"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const BinaryRun got = run(c.args);
    EXPECT_EQ(got.exit_status, 0) << describe(got);
    for (const auto& [source, text] : texts) {
      const std::string written = c.below + text + c.extension;
      // Lies beside the source under a name no case writes, for example "tree/sub/alone.txt", so
      // the single run leaves the file being compared alone.
      const std::string alone =
          source.substr(0, source.rfind('/') + 1) + "alone.txt";
      EXPECT_EQ(dir_.read(written), single_copy({"/e", source, alone}, alone))
          << written;
      // The first case writes into the source tree itself, so leftovers would show up in the
      // listing at the end.
      std::filesystem::remove(dir_.at(written));
    }
    // The image without a comment gets no text file.
    EXPECT_FALSE(dir_.exists(c.below + "sub/deeper/d" + c.extension));
  }
  std::filesystem::remove_all(dir_.at("notes"));
  EXPECT_EQ(files_under(dir_.at("tree")),
            (std::vector<std::string>{
                ".hidden/h.gif", "B.GIF", "a.gif", "notes.txt", "sub/c.Gif",
                "sub/deeper/d.gif", "sub/loop", "zeta/e.gif"}));
}

TEST_F(RecursiveRun, AnUnreadableFolderIsReportedAndPassedOver) {
  // Root reads folders whatever their mode, so the binary has to run as another user for the lock
  // to take effect; that user must also be able to enter the temporary folder.
  const std::vector<std::string> nobody = as_nobody();
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  if (nobody.empty() || !others_can_reach(dir_.path())) {
    GTEST_SKIP() << "cannot run as nobody here";
  }
  // The file goes in before the mode drops to 0, as afterwards an ordinary owner could not write
  // there.
  dir_.write("tree/locked/x.gif", GifBytes::header().trailer().str());
  ASSERT_EQ(chmod(dir_.at("tree/locked").c_str(), 0), 0);
  RunOptions options;
  options.dir = dir_.path();
  options.wrapper = nobody;
  const std::string denied =
      "picnote: tree/locked/: cannot read directory: Permission denied\n";
  const BinaryRun listing = run_binary({"/i", "-r", "tree/*.gif"}, options);
  EXPECT_EQ(listing.err, denied);
  EXPECT_EQ(listing.exit_status, 2);
  // tree/zeta sorts after tree/locked, so finding its file shows that the walk went on past the
  // error, even though the exit status is 2.
  EXPECT_NE(listing.out.find("tree/zeta/e.gif"), std::string::npos);
  const BinaryRun found =
      run_binary({"/f", "-r", "--json", "tree/*.gif", "last"}, options);
  EXPECT_EQ(found.err, denied);
  EXPECT_EQ(found.out.substr(0, 27), "{\"file\":\"tree/zeta/e.gif\",\"");
  EXPECT_EQ(found.exit_status, 2);
  // Gives the owner access again so that the folder can be emptied and deleted. The checks above
  // are EXPECTs, which let a failing test still get here.
  ASSERT_EQ(chmod(dir_.at("tree/locked").c_str(), 0755), 0);
}

}  // namespace
