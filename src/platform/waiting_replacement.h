#pragma once

#include <cstdint>
#include <string>

#include "platform/disk.h"

/// A created file written in full that waits to take the place of its
/// name: what the rename needs, and the lock that tells other runs its
/// writer is alive. Files written side by side wait so, to be put in place
/// one after another in the order of the run.
struct WaitingReplacement {
  /// The temporary file's name: given it when it is put in place unless
  /// it is named already.
  std::string temp_path;
  bool named = true;
  std::string final_path;
  /// The name was free when the file was opened and must still be.
  bool claim_new = false;
  /// The file under the name when it was opened, which must still be there.
  bool replaces_old = false;
  std::uint64_t old_device = 0;
  std::uint64_t old_inode = 0;
  /// A descriptor of the temporary file, holding its lock; -1 for none.
  int lock_fd = -1;
  /// Renamed onto its name: the temporary name is gone.
  bool in_place = false;
  /// The file that is to take the name.
  FileIdentity new_file;
};

/// Renames the temporary file onto its name if the name still holds what
/// the checks expect; false and errno on failure, with kept telling a file
/// that was kept (KeptFile::kChanged) or kNone. The descriptor stays open
/// (let_go_of_replacement closes it), so that a thread that puts many files
/// in place one after another leaves their closing to others.
bool put_replacement_in_place(WaitingReplacement& file, KeptFile& kept);

/// Closes the descriptor of a replacement put in place.
void let_go_of_replacement(WaitingReplacement& file);

/// Removes the temporary file of a replacement that will not be put in
/// place (or was), so that the old file stays; the lock is let go.
void drop_replacement(WaitingReplacement& file);
