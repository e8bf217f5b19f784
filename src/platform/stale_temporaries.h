#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

/// The hidden temporary files a run writes beside their final names
/// (".NAME.picnote-XXXXXX") are locked with flock(2) by their writer from the
/// moment they have a name until they are renamed or removed. A file of that
/// form whose lock can be taken therefore belongs to no living run: its
/// writer was killed (kill -9, a power loss) before it could remove it.
/// Their six letters are three that differ from file to file and three that
/// check them, so that a name a person gave a file of their own
/// (".notes.txt.picnote-backup") is all but never of the form.

/// Letters or digits the six of a temporary name are taken from.
constexpr std::size_t kTemporaryLetters = 6;

/// The six letters of a temporary name made from seed (which differs from
/// call to call): three from the seed, three that check them.
std::string temporary_letters(std::uint64_t seed);

/// True when name (a final component) has the form of a temporary file:
/// ".", a name, ".picnote-" and six letters whose last three check the
/// first three.
bool is_temporary_name(std::string_view name);

/// Opens an unnamed file in the directory open at directory_fd for reading
/// and writing, locked, with mode less the umask; -1 and errno when the file
/// system cannot make unnamed files. It takes a name with name_locked_file.
int open_unnamed_locked(int directory_fd, mode_t mode);

/// Whether an unnamed file can be given a name (through /proc).
bool can_name_open_files();

/// Gives the unnamed file fd the name name in the directory open at
/// directory_fd; false and errno (EEXIST when the name is taken) otherwise.
bool name_locked_file(int fd, int directory_fd, const std::string& name);

/// Takes the lock of a temporary file just made by name, where no unnamed
/// file could be made.
void lock_temporary(int fd);

/// Removes the temporary files of dead runs, each directory once: the first
/// time a run writes into a directory it looks through it and removes every
/// file that only a run of this program leaves: of the temporary form, a
/// regular file with no other link, owned by the user running, whose lock it
/// can take. One record serves every thread of a run.
class StaleTemporarySweep {
 public:
  /// Sweeps the directory (empty: the current one) unless it was swept
  /// already; returns the number of files removed.
  int sweep_once(const std::string& directory);

 private:
  std::mutex mutex_;
  /// Device and inode of the directories swept.
  std::set<std::pair<dev_t, ino_t>> swept_;
};
