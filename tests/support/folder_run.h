#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

/// What a folder holds, by path relative to it, as tree_snapshot gives it: a
/// file's bytes, kDirectoryEntry for a directory and "<link to TARGET>" for a
/// symbolic link.
using FolderEntries = std::map<std::string, std::string>;

/// What stands for a directory in FolderEntries.
inline const std::string kDirectoryEntry = "<directory>";

/// The folder with the changes' entries put in, over any of the same name.
FolderEntries with_entries(FolderEntries folder, const FolderEntries& changes);

/// One run of the built binary in a fresh folder, and all it should give.
struct FolderRun {
  /// Files, and directories (kDirectoryEntry), made before the run.
  FolderEntries before;
  /// Symbolic links made before the run: name, target.
  std::map<std::string, std::string> links;
  std::vector<std::string> args;
  std::string out;  ///< after the banner
  std::string err;
  int status = 0;
  /// The whole folder after the run; the directories above an entry need not
  /// be listed.
  FolderEntries after;
};

/// Makes the folder, runs the binary in it on pipes and checks standard
/// output (after the banner), standard error and the exit status; then checks
/// the folder, with a failure that names every entry missing, not expected or
/// holding other bytes.
void check_folder_run(const FolderRun& run);

/// A case of a table whose runs all start from the same folder.
struct FolderCase {
  const char* what;
  std::vector<std::string> args;
  std::string out;  ///< after the banner
  std::string err;
  int status;
  /// Files written by the run (new or replaced); all others stay as they
  /// were.
  FolderEntries written;
};

/// Names the case in the test's name and failure messages.
void PrintTo(const FolderCase& c, std::ostream* os);

/// check_folder_run for a case that starts from folder.
void check_folder_case(const FolderEntries& folder, const FolderCase& c);

/// The entries that differ between two folders, a line each; empty when they
/// hold the same.
std::string folder_differences(const FolderEntries& expected,
                               const FolderEntries& found);
