#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/file_failure.h"

/// Written files waiting to be put in place so that a crash or a power loss
/// leaves each name with its old file or the whole new one (--sync). One
/// fdatasync per file would make the disk wait once per file; the batch
/// instead brings all its temporary files to the disk with one syncfs(2) per
/// file system, then renames them onto their names, then brings each
/// directory that took a name to the disk with one fsync(2).
///
/// Each waiting file's descriptor stays open, so that its lock tells later
/// runs that its writer is alive, and the signal cleanup knows its name.
/// What a file brought to the disk before its name is put in place (under
/// --sync) can fail at: its data, its rename, or its directory's new names.
enum class DurableStep : std::uint8_t { kData, kRename, kDirectory };

/// The failure of a file (or of its directory, for kDirectory) at a step,
/// in the words every --sync batch tells it with, on one thread or on the
/// workers: "could not be brought to the disk; the old file was kept
/// (REASON)" and the like.
FileFailure durable_failure(DurableStep step, std::string_view name, int error);

/// Brings the names of the directory at path (relative to the directory
/// descriptor at, or AT_FDCWD) to the disk: 0, or the errno of the open or
/// the fsync that failed.
int sync_directory_names(int at, const char* path);

/// The most files that wait for the disk at once, in a --sync batch or
/// group, however many descriptors the process may hold: the renames of one
/// are made with the ending signals held back (a stop puts all of them or
/// none), and this many take a tenth of a second or so, well within what a
/// signal's cleanup waits for.
inline constexpr std::size_t kMostWaitingFiles = 4096;
/// The most bytes that wait for the disk at once: the dirty data one
/// syncfs waits for, a fraction of a second on a disk, while a run of
/// small files takes few flushes.
inline constexpr std::uint64_t kMostWaitingBytes = 64ULL * 1024 * 1024;

/// Raises the soft limit on the descriptors the process may hold towards
/// its hard limit, the first time it is called (a --sync run begins): every
/// file that waits for the disk holds its descriptors until its batch is
/// put in place. A limit that cannot be raised stays as it is.
void make_room_for_waiting_files();
/// The descriptors the process may hold at once (its soft limit); a great
/// many when it has none.
std::size_t descriptors_allowed();
/// The files that may wait open at once when the process may hold
/// descriptors in all: those that fit, each holding its own, in half of
/// what is left beside a few for the standard streams and the like; the
/// other half stays for the files the run reads and writes meanwhile and
/// the directories it walks. At least one.
std::size_t files_that_may_wait(std::size_t descriptors);

class DurableBatch {
 public:
  /// Files that wait at most before the batch is put in place; fewer when
  /// the process may open few files (each waiting file holds a few).
  static constexpr std::size_t kMaxFiles = kMostWaitingFiles;

  /// A file the batch could not put in place (its old file stays), or a
  /// directory it could not bring to the disk: FailureKind::kNotPutInPlace,
  /// with the disk's words and errno.
  using Failure = FileFailure;
  /// Renames a temporary file onto its final name; false and errno on
  /// failure.
  using Rename =
      std::function<bool(const std::string& temp, const std::string& final)>;

  /// A batch full at as many files as the descriptors allow (kMaxFiles at
  /// most) or at kMostWaitingBytes.
  DurableBatch();
  /// A batch bounded by most_files (at least one) and most_bytes, whatever
  /// the descriptors allow.
  DurableBatch(std::size_t most_files, std::uint64_t most_bytes);
  /// Whatever still waits is removed: the owner puts it in place first.
  ~DurableBatch();
  DurableBatch(const DurableBatch&) = delete;
  DurableBatch& operator=(const DurableBatch&) = delete;

  /// Takes a directory that the run made: the one that holds its name is
  /// brought to the disk with the batch's directories, so that the files
  /// put in it do not vanish with it.
  void add_directory(const std::string& path);
  /// Takes a written temporary file (its descriptor fd, still open) that is
  /// to take the place of final_path.
  void add(int fd, const std::string& temp, const std::string& final_path);
  /// Sizes the batch for the run that begins: raises the descriptors the
  /// process may hold (make_room_for_waiting_files), and a batch bounded by
  /// them takes as many files as fit now. Called while the batch is empty.
  void make_room();
  bool empty() const { return waiting_.empty() && new_entries_.empty(); }
  /// Full at its files, or once the bytes waiting reach the bound.
  bool full() const {
    return waiting_.size() >= limit_ || bytes_ >= most_bytes_;
  }
  std::size_t size() const { return waiting_.size(); }
  /// False when no waiting file has the final component of path, compared
  /// without regard to case; true when one may be the file path names.
  bool may_hold(std::string_view path) const;
  /// The descriptor of the file that waits to take the place of exactly
  /// path (its identity is the one the name will have), or -1.
  int waiting_for(std::string_view path) const;

  /// Puts the batch in place: syncfs, renames with rename, directory
  /// fsyncs. Adds to failures what went wrong; a file whose data could not
  /// be brought to the disk is not renamed and its temporary file goes.
  /// Empty afterwards.
  void put_in_place(const Rename& rename, std::vector<Failure>& failures);
  /// Removes every waiting temporary file: the old files stay.
  void discard();

 private:
  struct Waiting {
    int fd;
    dev_t device;
    std::string temp;
    std::string final_path;
  };
  /// Tells the signal cleanup which temporary files to remove.
  void register_names();
  /// Closes the descriptors (their locks go with them) and empties the
  /// batch.
  void clear();

  /// Where each final path waits in waiting_, to look a name up without
  /// going through the batch.
  std::unordered_map<std::string, std::size_t> by_path_;
  /// The waiting files' final components in capitals, each with how many
  /// files have it.
  std::unordered_map<std::string, std::size_t> by_folded_name_;
  std::vector<Waiting> waiting_;
  /// The temporary names for the signal cleanup, pointing into waiting_.
  std::vector<const char*> names_;
  std::size_t limit_ = kMaxFiles;
  /// The limit follows the descriptors the process may hold.
  bool bounded_by_descriptors_ = true;
  std::uint64_t most_bytes_ = kMostWaitingBytes;
  std::uint64_t bytes_ = 0;
  /// Directories holding new directories' names.
  std::vector<std::string> new_entries_;
};
