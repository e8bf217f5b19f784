#pragma once

#include <sys/types.h>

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

/// True when name (a final component) has the form of a temporary file.
bool is_temporary_name(std::string_view name);

/// Opens an unnamed file in directory (empty: the current one) for reading
/// and writing, locked, with mode less the umask; -1 and errno when the file
/// system cannot make unnamed files. It takes a name with name_locked_file.
int open_unnamed_locked(const std::string& directory, mode_t mode);

/// Whether an unnamed file can be given a name (through /proc).
bool can_name_open_files();

/// Gives the unnamed file fd the name path; false and errno (EEXIST when
/// path is taken) otherwise.
bool name_locked_file(int fd, const std::string& path);

/// Takes the lock of a temporary file just made by name, where no unnamed
/// file could be made.
void lock_temporary(int fd);

/// Removes the temporary files of dead runs, each directory once: the first
/// time a run writes into a directory it looks through it and removes every
/// file of the temporary form whose lock it can take. One record serves
/// every thread of a run.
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
