#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"

/// Which file a name stands for: the same identity means the same file,
/// however it is named (another spelling, a symbolic link, a hard link).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  /// When the inode was made, in nanoseconds, where the file system tells
  /// (0 where it does not): a file removed frees its inode for the next one
  /// made, which then has the same device and inode but not the same birth.
  /// Unlike the change time, a rename or a new link leaves it as it is.
  std::uint64_t born = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

/// What a name stands for in the file system.
enum class EntryKind {
  kMissing,    ///< nothing of that name (or it cannot be looked at)
  kRegular,    ///< a regular file, or a symbolic link to one
  kDirectory,  ///< a directory, or a symbolic link to one
  kOther,      ///< a device, FIFO, socket or a dangling link
};

/// What a directory listing makes of a symbolic link in it.
enum class Links : std::uint8_t {
  /// Left out, as find, fd and ripgrep leave them: a walk never leaves the
  /// tree through one, and never loops.
  kLeftOut,
  /// Taken for what it leads to: a link to a regular file is listed as a
  /// file, one to a directory as a directory.
  kFollowed,
};

/// The disk's role for looking at names and directories: what a name
/// stands for, which file it is, the directory search, and the making of
/// directories for the files a run writes.
class Directories {
 public:
  /// What name is, symbolic links followed.
  virtual EntryKind entry_kind(std::string_view name) = 0;
  /// True when both names exist and are the same file (device and inode).
  virtual bool same_file(std::string_view a, std::string_view b) = 0;
  /// Puts into identity which file or directory name is, symbolic links
  /// followed; false when there is none (last_error() tells why).
  virtual bool identify(std::string_view name, FileIdentity& identity) = 0;
  /// The same for a file opened by name for reading (FileReader::open_read),
  /// as the open looked at it; false when that is not known (a disk that
  /// does not keep it).
  virtual bool identify_open(Handle /*handle*/, FileIdentity& /*identity*/) {
    return false;
  }
  /// The same, for a name about to be opened for reading (a visit's
  /// source): a disk may open the file now, take its identity from that
  /// open, and hand the open to the open_read of the same name that comes
  /// next, so that the name is looked up once. By default, identify.
  virtual bool identify_to_read(std::string_view name, FileIdentity& identity) {
    return identify(name, identity);
  }
  /// Closes the file identify_to_read opened when no open_read took it
  /// (the file was passed over, or its visit read another).
  virtual void let_go_of_opened_ahead() {}
  /// The name itself when it exists; otherwise the one file of its directory
  /// whose name equals it without regard to case, when there is exactly one;
  /// otherwise the name unchanged.
  virtual std::string resolve_case(std::string_view name) = 0;
  /// The names of the regular files (and, as links says, symbolic links to
  /// them) in the directory of pattern that its final part matches
  /// (wildcards, without regard to case), sorted by byte order, as
  /// search_directory gives them.
  virtual std::vector<std::string> matching_files(std::string_view pattern,
                                                  Links links) = 0;
  /// Puts into names the directories directly in directory (empty: the
  /// current one), and as links says symbolic links to directories, sorted
  /// by byte order, leaving out names that begin with ".". 0 on success; -1
  /// when the directory cannot be read (last_error() tells).
  virtual int subdirectories(std::string_view directory,
                             std::vector<std::string>& names, Links links) = 0;
  /// Makes the directory name (rw and search for all, less the umask); 0
  /// on success or when a directory of that name is there already, -1
  /// otherwise.
  virtual int make_directory(std::string_view name) = 0;
  /// The system's text for the last failure (FileReader::last_error).
  virtual std::string last_error() const = 0;
  /// The system's number for the last failure (errno); 0 when it had none.
  virtual int last_error_number() const = 0;

 protected:
  /// A directory view is owned as the disk it is a part of.
  ~Directories() = default;
};
