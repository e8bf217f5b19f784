/*
 * Tests the helpers that compare a folder's entries with the expected ones and that run the
 * program on a prepared folder. The first two tests work on plain entry maps. The last one
 * describes a run in a FolderRun, edits that description between calls, and proves that a wrong
 * description makes check_folder_run fail.
 */
#include "support/folder_run.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/gif_bytes.h"

namespace {

TEST(FolderDifferences, NameEveryEntryMissingNewOrChanged) {
  // Contents are reported in hex, so "B" shows as 42 and "C" as 43, while an entry in angle
  // brackets is shown as it stands.
  const FolderEntries expected = {{"kept", "same"},
                                  {"gone", "A"},
                                  {"changed", "B"},
                                  {"sub", "<directory>"}};
  const FolderEntries found = {
      {"kept", "same"}, {"changed", "C"}, {"sub", "<directory>"}, {"new", "D"}};
  EXPECT_EQ(folder_differences(expected, found),
            "changed: expected 42, found 43\n"
            "missing: gone (expected 41)\n"
            "not expected: new: 44\n");
  EXPECT_EQ(folder_differences(expected, expected), "");
  EXPECT_EQ(folder_differences({{"link", "<link to out>"}},
                               {{"link", "<directory>"}}),
            "link: expected <link to out>, found <directory>\n");
}

TEST(WithEntries, PutsInNewEntriesAndReplacesOld) {
  EXPECT_EQ(with_entries({{"a", "1"}, {"b", "2"}}, {{"b", "3"}, {"c", "4"}}),
            (FolderEntries{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
}

const std::string kRed =
    GifBytes::header().comment("red").image().trailer().str();
/// What the create command makes of kRed without a text file.
const std::string kRedCopy = GifBytes::header().image().trailer().str();

// The directories above a listed entry count as listed; one that is not
// above any entry is a file the run should not have made.
TEST(CheckFolderRun, ChecksTheWholeFolderAfterTheRun) {
  FolderRun run{.before = {{"a.gif", kRed}, {"out", kDirectoryEntry}},
                .links = {},
                .args = {"/c", "a.gif", "out/new/"},
                .out = " \nCreating out/new/a.gif ",
                .err =
                    "\n\nError opening destination GIF file "
                    "out/new/a.gif: No such file or directory\n"
                    "picnote: out/new/a.gif: No such file or directory\n",
                .status = 2,
                .after = {{"a.gif", kRed}, {"out", kDirectoryEntry}}};
  check_folder_run(run);
  // before and links keep their values, so this run starts from the same description; out is a
  // directory there, and the copy can be made.
  run.args = {"/c", "a.gif", "out/b.gif"};
  run.out = " \nCreating out/b.gif  \nDone.\n";
  run.err = "";
  run.status = 0;
  run.after = {{"a.gif", kRed}, {"out/b.gif", kRedCopy}};
  check_folder_run(run);
  // The run still makes out/b.gif, but after no longer lists it. EXPECT_NONFATAL_FAILURE wants
  // exactly one failure, so output and status must still match.
  run.after = {{"a.gif", kRed}};
  EXPECT_NONFATAL_FAILURE(check_folder_run(run), "not expected: out/b.gif: ");
  // The opposite mistake: c.gif is listed though the run does not make it.
  run.after = {{"a.gif", kRed}, {"out/b.gif", kRedCopy}, {"c.gif", kRed}};
  EXPECT_NONFATAL_FAILURE(check_folder_run(run), "missing: c.gif");
}

}  // namespace
