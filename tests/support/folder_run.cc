/*
 * Runs the built binary in a temporary folder filled from a map of entries, then compares its
 * output, exit status and resulting folder with what the case expects. The folder is read back as
 * the same kind of map, so the check is a comparison of two maps whose differences are put into
 * words. A case from a table is turned into a full run whose expected folder is the starting one
 * with the written files laid over it.
 */
#include "support/folder_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace {

/// An entry's value as a failure message shows it: a file's bytes as hex.
std::string shown(const std::string& value) {
  // Markers such as the directory one start with '<' and stay readable.
  return value.starts_with('<') ? value : hex(value);
}

/// The entries with every directory above one of them added.
FolderEntries with_parents(FolderEntries entries) {
  std::vector<std::string> parents;
  for (const auto& entry : entries) {
    // For "a/b/c.gif" this adds "a/b", then "a", and stops at the empty parent. Paths must be
    // relative: the parent of "/" is "/" again, so the loop would not end.
    for (std::filesystem::path parent =
             std::filesystem::path(entry.first).parent_path();
         !parent.empty(); parent = parent.parent_path()) {
      parents.push_back(parent.string());
    }
  }
  for (const std::string& parent : parents) {
    // Emplace leaves an entry that is already listed with its own value.
    entries.emplace(parent, kDirectoryEntry);
  }
  return entries;
}

}  // namespace

FolderEntries with_entries(FolderEntries folder, const FolderEntries& changes) {
  // Entries can be added or replaced this way, but not removed.
  for (const auto& [name, value] : changes) folder[name] = value;
  return folder;
}

std::string folder_differences(const FolderEntries& expected,
                               const FolderEntries& found) {
  std::string differences;
  for (const auto& [name, value] : expected) {
    const auto it = found.find(name);
    if (it == found.end()) {
      differences += "missing: " + name + " (expected " + shown(value) + ")\n";
    } else if (it->second != value) {
      differences += name + ": expected " + shown(value) + ", found " +
                     shown(it->second) + "\n";
    }
  }
  for (const auto& [name, value] : found) {
    if (!expected.contains(name)) {
      differences += "not expected: " + name + ": " + shown(value) + "\n";
    }
  }
  return differences;
}

void check_folder_run(const FolderRun& c) {
  TempDir dir;
  // The map's order puts "sub" before "sub/x.gif", so a listed directory is made before what goes
  // inside it.
  for (const auto& [name, value] : c.before) {
    if (value == kDirectoryEntry) {
      dir.mkdir(name);
    } else {
      dir.write(name, value);
    }
  }
  for (const auto& [name, target] : c.links) {
    // A failed link ends the check here, before the binary is run.
    ASSERT_EQ(symlink(target.c_str(), dir.at(name).c_str()), 0) << name;
  }
  RunOptions options;
  options.dir = dir.path();
  const BinaryRun run = run_binary(c.args, options);
  // These checks do not stop at a failure, so one run reports every mismatch, the folder's
  // included.
  EXPECT_EQ(run.out, kBanner + c.out) << describe(run);
  EXPECT_EQ(run.err, c.err) << describe(run);
  EXPECT_EQ(run.exit_status, c.status) << describe(run);
  const std::string differences =
      folder_differences(with_parents(c.after), tree_snapshot(dir.path()));
  EXPECT_TRUE(differences.empty()) << "the folder after the run:\n"
                                   << differences;
}

void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << c.what;
}

void check_folder_case(const FolderEntries& folder, const FolderCase& c) {
  check_folder_run({.before = folder,
                    .links = {},
                    .args = c.args,
                    .out = c.out,
                    .err = c.err,
                    .status = c.status,
                    .after = with_entries(folder, c.written)});
}
