#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/disk.h"

/// A Disk held in memory, for tests that need files but not the file system:
/// files are byte strings under normalised paths ("\" or "/" as separators,
/// "." and ".." resolved, relative names below the current directory ""),
/// directories are made by mkdir or by writing a file below them. Opening,
/// reading, writing, the directory search and case resolution follow
/// RealDisk's rules, with its limit of files open at once and its error
/// texts; a second name for the same file (as a hard link) shows same_file.
/// A created file takes its name only at its close, as on the real disk, so
/// a second name keeps the old bytes; the mode source of create is ignored.
class MemoryDisk : public Disk {
 public:
  /// Files that may be open at once, as on the real disk.
  static constexpr std::size_t kSlots = 8;

  MemoryDisk() = default;
  MemoryDisk(const MemoryDisk&) = delete;
  MemoryDisk& operator=(const MemoryDisk&) = delete;

  /// Puts a file with these bytes (making its directories); returns name.
  std::string write(std::string_view name, std::string_view bytes);
  /// The whole file, or "<missing>" when there is none of that name.
  std::string read(std::string_view name) const;
  /// True for a file or a directory of that name.
  bool exists(std::string_view name) const;
  /// Makes a directory and its parents.
  void mkdir(std::string_view name);
  /// Gives an existing file a second name, as a hard link does.
  /// False when existing names no file.
  bool link(std::string_view existing, std::string_view second);
  /// What standard input holds for the run.
  void set_standard_input(std::string_view bytes) { stdin_bytes_ = bytes; }
  /// Everything written to standard output so far.
  const std::string& standard_output() const { return stdout_bytes_; }
  /// Files open now, for checks that every handle was closed.
  std::size_t open_files() const { return open_.size(); }

  Handle open_read(std::string_view name) override;
  Handle create(std::string_view name, Handle mode_of) override;
  /// create, with the rule applied to the file under the name; a file put
  /// under the name meanwhile (by write or link) is kept at the close.
  Handle create_guarded(std::string_view name, Handle mode_of,
                        const ReplaceRule& rule) override;
  KeptFile last_kept() const override { return kept_; }
  Handle open_standard_input() override;
  /// Standard input as open_standard_input gives it: held in memory, it can
  /// be looked at again already.
  Handle open_standard_input_to_reread() override;
  Handle create_standard_output(bool last_part_only) override;
  long read(Handle handle, void* buffer, std::size_t count) override;
  long peek(Handle handle, const std::uint8_t*& data,
            std::size_t want = 1) override;
  long skip(Handle handle, std::size_t count) override;
  int seek(Handle handle, std::uint64_t offset) override;
  long write(Handle handle, const void* buffer, std::size_t count) override;
  int close(Handle handle) override;
  int close_unless_same(Handle handle) override;
  void abandon(Handle handle) override;
  int empty_file(Handle handle) override;
  long length(Handle handle) override;
  std::string last_error() const override;
  int last_error_number() const override { return last_errno_; }

  EntryKind entry_kind(std::string_view name) override;
  bool same_file(std::string_view a, std::string_view b) override;
  /// A file is known by the bytes it holds (its second names share them), a
  /// directory by its path.
  bool identify(std::string_view name, FileIdentity& identity) override;
  std::string resolve_case(std::string_view name) override;

  /// The memory disk has no symbolic links: links changes nothing.
  std::vector<std::string> matching_files(std::string_view pattern,
                                          Links links) override;
  int subdirectories(std::string_view directory,
                     std::vector<std::string>& names, Links links) override;
  int make_directory(std::string_view name) override;

 private:
  using Contents = std::shared_ptr<std::string>;
  struct OpenFile {
    Contents contents;
    std::size_t offset = 0;
    bool writing = false;
    /// Where a created file goes at its close.
    std::string target;
    /// Written to standard output: at the close, or (straight through) also
    /// at each empty_file.
    bool to_standard_output = false;
    bool straight = false;
    /// A guarded create's rule for the close: the file it may replace
    /// (null: the name must still be free, when claim_new).
    Contents replaces = nullptr;
    bool claim_new = false;
    bool guarded = false;
  };

  /// The file of a name, or null.
  Contents find_file(std::string_view name) const;
  /// The open file of a handle, or null (and EBADF).
  OpenFile* open_file(Handle handle);
  /// The open file of a handle opened for reading, or null (and EBADF).
  OpenFile* reading_file(Handle handle);
  /// A free handle for the file, or -1 (and EMFILE) when all are taken.
  Handle take_handle(OpenFile file);
  /// The names directly in a directory (files and directories).
  std::set<std::string> entries(const std::string& directory) const;
  int fail(int code);

  std::map<std::string, Contents> files_;
  std::set<std::string> directories_{"", "/"};
  std::map<Handle, OpenFile> open_;
  int last_errno_ = 0;
  KeptFile kept_ = KeptFile::kNone;
  std::string stdin_bytes_;
  std::string stdout_bytes_;
};

/// The path as MemoryDisk keeps it: "/" separators, no "." or empty parts,
/// ".." taken back; "" for the current directory.
std::string memory_path(std::string_view name);

/// A folder of a MemoryDisk with TempDir's calls, so that a test that needs
/// files but not the file system reads as it would over a temporary
/// directory.
class MemoryDir {
 public:
  explicit MemoryDir(MemoryDisk& disk, std::string path = "pics/")
      : disk_(disk), path_(std::move(path)) {
    disk_.mkdir(path_);
  }

  /// The folder's name, ending in "/".
  const std::string& path() const { return path_; }
  /// path() + relative.
  std::string at(std::string_view relative) const {
    return path_ + std::string(relative);
  }
  /// Puts a file (making its directories); returns its name.
  std::string write(std::string_view relative, std::string_view bytes) const {
    return disk_.write(at(relative), bytes);
  }
  /// The whole file, or "<missing>".
  std::string read(std::string_view relative) const {
    return disk_.read(at(relative));
  }
  bool exists(std::string_view relative) const {
    return disk_.exists(at(relative));
  }
  void mkdir(std::string_view relative) const { disk_.mkdir(at(relative)); }

 private:
  MemoryDisk& disk_;
  std::string path_;
};
