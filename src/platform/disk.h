#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// A handle of an open file; -1 when an open failed.
using Handle = std::int16_t;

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

/// How the files that create makes are finished; the same for the whole run.
struct WriteSettings {
  /// --sync: a replaced or new file counts as written only once its data and
  /// then its name have reached the disk, so that a crash or a power loss
  /// leaves the old file or the whole new one. Files may wait to be put in
  /// place together until finish_writes; the disk meanwhile behaves as if
  /// each were in place.
  bool sync = false;
  /// --preserve: a file made takes the access and modification times that
  /// the file create's mode_of names had when it was opened, as cp -p does.
  bool preserve_times = false;
};

/// Trouble with a file that the call which met it could not report: an
/// attribute of a replaced file that could not be kept, or a waiting file
/// that could not be put in place.
struct DiskProblem {
  std::string name;  ///< The file (or directory) concerned.
  std::string what;  ///< What happened, as a phrase.
  /// The file was not written after all: its old file, if any, stays.
  bool lost = false;
};

/// Which file already under a destination name create_guarded may write
/// over; none at all by default. A device, FIFO or terminal is written as
/// it stands whatever the rule says.
struct ReplaceRule {
  bool any_file = false;      ///< any regular file (--overwrite, in place)
  bool gif_file = false;      ///< one that begins with "GIF" in any case
  bool ctrl_z_ended = false;  ///< one whose last byte is 0x1A
  /// A name free at the open must still be free when the file is put in
  /// place: a file another process put there meanwhile is kept.
  bool claim_new_name = false;
  /// The file under the name is replaced only while it is still the one
  /// looked at (in place: the copy is made of it): a file another process
  /// put there meanwhile is kept, even where any file may go.
  bool only_the_file_looked_at = false;
  /// The file under the name must be this open file (in place: the source
  /// read), or it is kept; -1 for any.
  Handle the_file_read = -1;
  /// Open files of the run that are never written over, whatever their
  /// name (the source, the text file); -1 for none.
  Handle inputs[2] = {-1, -1};
};

/// What a guarded create, or the close that was to put its file in place,
/// kept: the file found under the name, and why.
enum class KeptFile {
  kNone,     ///< nothing was kept
  kInput,    ///< one of the rule's inputs
  kGif,      ///< a GIF file the rule does not let be replaced
  kOther,    ///< any other file the rule does not let be replaced
  kChanged,  ///< a file another process put or switched under the name
  /// a symbolic link whose target is missing: no file is made at the far
  /// end of a link
  kLinkToNothing,
};

struct WaitingReplacement;

/// Where the files a disk creates go to be put in place, so that files
/// written side by side are put in place in the order of the run.
class PutInPlaceTurn {
 public:
  virtual ~PutInPlaceTurn() = default;
  /// Takes a created file written in full; its close returns at once, and
  /// the disk knows the name by the new file from then on. The file is put
  /// in place (put_replacement_in_place) or dropped in its turn.
  virtual void hand_over(WaitingReplacement&& file) = 0;
};

/// The program's door to the file system: byte-stream files, the directory
/// search and the identity of files. Names are handed in as the program holds
/// them (no display blanks) and reach the file system byte for byte: "/"
/// alone separates directories, and a backslash is a byte of a name like
/// any other. (The command line's names are turned into that form as they
/// are read: typed_name_on_disk.)
class Disk {
 public:
  /// The most bytes peek can be asked to show at once.
  static constexpr std::size_t kMaxPeek = 64 * 1024;

  virtual ~Disk() = default;

  /// Opens an existing file for reading; -1 on failure (last_error() tells).
  virtual Handle open_read(std::string_view name) = 0;
  /// Opens a file for writing that takes the place of name at the close, all
  /// or nothing: until a close without error the old file (if any) stays as
  /// it was, and a failed file is never left under name. A replaced file
  /// keeps its permissions; a new one takes those of the open file mode_of
  /// (rw for all when mode_of is -1), less the umask. -1 on failure.
  virtual Handle create(std::string_view name, Handle mode_of) = 0;
  /// create, with the file already under the name (followed through
  /// symbolic links) looked at through what was opened, and kept unless
  /// rule lets it be replaced: -1 then, and last_kept() says why. The file
  /// the close replaces must be the one looked at, or it is kept too. The
  /// name is resolved once, and a link whose target is missing is kept: no
  /// file is made at the far end of a link.
  virtual Handle create_guarded(std::string_view name, Handle mode_of,
                                const ReplaceRule& rule) = 0;
  /// Why the last create_guarded, or the last close, kept a file; kNone
  /// after one that kept none (a failure then is an error).
  virtual KeptFile last_kept() const = 0;
  /// Standard input as a source or text file: read in order to its end as a
  /// file is, though it may be a pipe, which has no length and cannot seek.
  /// -1 on failure.
  virtual Handle open_standard_input() = 0;
  /// Standard input as a source that can be looked at more than once (see
  /// seek): standard input itself when it is a regular file, else all of its
  /// bytes copied first into an unnamed temporary file, which goes away at
  /// the close. -1 on failure (a read, or a full disk for the copy).
  virtual Handle open_standard_input_to_reread() = 0;
  /// Standard output as a destination, written straight through. With
  /// last_part_only the bytes are held until the close, so that what
  /// empty_file drops never goes out. -1 on failure.
  virtual Handle create_standard_output(bool last_part_only) = 0;
  /// Reads up to count bytes; returns the bytes delivered, 0 at the end of the
  /// file, -1 on a failed read.
  virtual long read(Handle handle, void* buffer, std::size_t count) = 0;
  /// Looks at the next bytes of a file in place, without reading them: points
  /// data at the bytes read ahead, at least want of them when the file has
  /// that many (want at most kMaxPeek), and returns how many there are; 0 at
  /// the end of the file, -1 on a failed read. Fewer than want come only at
  /// the end of the file or before a failure, which the next call reports.
  /// The bytes stay valid until the next operation on the file; skip
  /// consumes them.
  virtual long peek(Handle handle, const std::uint8_t*& data,
                    std::size_t want = 1) = 0;
  /// Asks for a read-ahead of some hundreds of KiB more on a file whose bytes
  /// are written on from where they lie, so that they go out in larger
  /// pieces; the others read ahead less, which the scans go faster with.
  virtual void read_ahead_widely(Handle /*handle*/) {}
  /// Steps over count bytes without delivering them, seeking where the file
  /// can and reading where it cannot (a pipe); returns the bytes passed,
  /// fewer than count at the end of the file, -1 on a failed read.
  virtual long skip(Handle handle, std::size_t count) = 0;
  /// Moves the read position of a file open for reading to offset bytes from
  /// where its reading began, so that a file can be walked again from a place
  /// the first walk noted: among the bytes still read ahead it moves within
  /// them, elsewhere it drops them. 0 on success, -1 when the file cannot
  /// seek (a pipe) or the move failed.
  virtual int seek(Handle handle, std::uint64_t offset) = 0;
  /// Writes count bytes; returns the bytes written, less than count (or -1)
  /// when the write failed.
  virtual long write(Handle handle, const void* buffer, std::size_t count) = 0;
  /// Closes a handle; -1 when the close, or a write still pending in it,
  /// failed. Closing a created file puts it in place of its name.
  virtual int close(Handle handle) = 0;
  /// Closes a file opened by create as close does, except that when the file
  /// under its name holds these very bytes already it is left as it is, time
  /// stamps included, and the new one is dropped.
  virtual int close_unless_same(Handle handle) = 0;
  /// Closes a file opened by create without putting it in place: the old
  /// file under its name, if any, stays as it was.
  virtual void abandon(Handle handle) = 0;
  /// Empties a file opened by create, so that the next write starts it
  /// anew; a file that is no regular file (a device, a FIFO) only gets what
  /// was written so far handed on. 0 on success, -1 on failure.
  virtual int empty_file(Handle handle) = 0;
  /// Length in bytes of an open file; -1 on failure.
  virtual long length(Handle handle) = 0;
  /// The system's text for the last failure, as strerror gives it.
  virtual std::string last_error() const = 0;
  /// The system's number for the last failure (errno); 0 when it had none.
  virtual int last_error_number() const = 0;

  /// What name is, symbolic links followed.
  virtual EntryKind entry_kind(std::string_view name) = 0;
  /// True when both names exist and are the same file (device and inode).
  virtual bool same_file(std::string_view a, std::string_view b) = 0;
  /// Puts into identity which file or directory name is, symbolic links
  /// followed; false when there is none (last_error() tells why).
  virtual bool identify(std::string_view name, FileIdentity& identity) = 0;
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

  /// Where created files go to be put in place at their close; null (the
  /// default) puts each in place at its close.
  virtual void set_put_in_place_turn(class PutInPlaceTurn* /*turn*/) {}
  /// Called on a thread that reads files alongside others and hands no
  /// open file to them: the files it opens from now on are its own, so
  /// that opening and closing them waits for no other thread.
  virtual void keep_open_files_to_this_thread() {}
  /// Takes the settings for the files created from now on.
  virtual void set_write_settings(const WriteSettings& /*settings*/) {}
  /// Puts in place every written file still waiting (WriteSettings::sync);
  /// what goes wrong is left for take_problem.
  virtual void finish_writes() {}
  /// Moves the oldest problem not yet taken into problem; false when there
  /// is none.
  virtual bool take_problem(DiskProblem& /*problem*/) { return false; }
};
