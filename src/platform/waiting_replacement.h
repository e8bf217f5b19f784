#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/disk.h"

/// A descriptor that several holders keep open together (the directory of
/// many files written one after another, a file read that its replacement
/// pins): the last holder to let go of it closes it, on whichever thread.
class SharedDescriptor {
 public:
  SharedDescriptor() = default;
  /// Takes fd over; -1 gives none.
  static SharedDescriptor owning(int fd);
  /// The descriptor, or -1 for none.
  int get() const { return held_ ? held_->fd : -1; }
  explicit operator bool() const { return held_ != nullptr; }
  /// Lets go of this share (the descriptor is closed if it was the last).
  void reset() { held_.reset(); }
  /// Tells every holder that the descriptor may no longer be what its name
  /// leads to (a directory in which a name was found switched), so that it
  /// is not taken for that name again.
  void doubt() const {
    if (held_) held_->doubted.store(true, std::memory_order_relaxed);
  }
  bool doubted() const {
    return held_ && held_->doubted.load(std::memory_order_relaxed);
  }

 private:
  struct Held {
    int fd;
    mutable std::atomic<bool> doubted{false};
    explicit Held(int descriptor) : fd(descriptor) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();
  };
  std::shared_ptr<const Held> held_;
};

/// Descriptors a waiting replacement holds at most: its own file (with the
/// lock), the directory of its name and the file it is to replace.
inline constexpr int kDescriptorsOfWaitingFile = 3;

/// A created file written in full that waits to take the place of its
/// name: what the rename needs, and the lock that tells other runs its
/// writer is alive. Files written side by side wait so, to be put in place
/// one after another in the order of the run.
///
/// The destination was resolved once, when the file was opened: the
/// directory that holds its name is held open, and every step (the name
/// given to an unnamed file, the rename, the check of what was replaced) is
/// taken relative to it, so that a directory or link switched meanwhile
/// cannot send the file elsewhere.
struct WaitingReplacement {
  /// The temporary file's path, as the signal cleanup removes it: given
  /// it when it is put in place unless it is named already.
  std::string temp_path;
  bool named = true;
  /// The path the run knows the file by.
  std::string final_path;
  /// The directory of both names, open (O_PATH); -1 for none.
  int directory_fd = -1;
  /// A share of directory_fd, which the files of one directory and the
  /// disk that wrote them hold together; without one, directory_fd is this
  /// file's own to close. A put that finds the name switched doubts it, and
  /// the disk opens the directory afresh for the next file.
  SharedDescriptor directory_share;
  /// The final name within that directory.
  std::string final_name;
  /// The name was free when the file was opened and must still be.
  bool claim_new = false;
  /// The file under the name when it was opened, which must still be there:
  /// old_fd holds it open, so that its inode is no other file's meanwhile.
  bool replaces_old = false;
  int old_fd = -1;
  /// A share of old_fd (the descriptor the file was read through, when it
  /// was: the read and this file hold it together); without one, old_fd is
  /// this file's own to close.
  SharedDescriptor old_share;
  /// That file's identity, taken when it was opened (inode 0: not taken):
  /// held open, it keeps its device and inode, and the checks of what the
  /// name holds compare with them instead of looking at old_fd again.
  FileIdentity old_file;
  /// A descriptor of the temporary file, holding its lock; -1 for none.
  int lock_fd = -1;
  /// Renamed onto its name: the temporary name is gone.
  bool in_place = false;
  /// The file that is to take the name.
  FileIdentity new_file;
};

/// The final component of the temporary file's name.
std::string temp_name_of(const WaitingReplacement& file);

/// Puts the temporary file in place of its name if the name still holds
/// what the checks expect; false and errno on failure, with kept telling a
/// file that was kept (KeptFile::kChanged) or kNone. A file that replaces
/// one looked at is swapped with the name's file (RENAME_EXCHANGE) and the
/// file swapped out checked: one that is not the file looked at is swapped
/// back and kept. The descriptors stay open (let_go_of_replacement closes
/// them), so that a thread that puts many files in place one after another
/// leaves their closing to others.
bool put_replacement_in_place(WaitingReplacement& file, KeptFile& kept);

/// Closes the descriptors of a replacement put in place.
void let_go_of_replacement(WaitingReplacement& file);

/// Removes the temporary file of a replacement that will not be put in
/// place (or was), so that the old file stays; the descriptors are closed.
void drop_replacement(WaitingReplacement& file);
