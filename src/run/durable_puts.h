#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

#include "base/file_failure.h"
#include "platform/durable_batch.h"
#include "platform/waiting_replacement.h"

/// The files an in-place run's workers wrote under --sync, taken in walk
/// order, waiting to be put in place together so that a crash or a power
/// loss leaves each name with its old file or the whole new one: the group
/// is brought to the disk with one syncfs(2) per file system, then renamed
/// onto its names in walk order, then each directory that took a name is
/// brought to the disk with one fsync(2). A group is bounded by its files
/// (each holds its descriptors, its lock among them) and by its bytes (the
/// dirty data one flush waits for).
///
/// One thread at a time works on it (InOrderPuts sees to that).
class DurablePuts {
 public:
  /// Files a group holds at most, as the --sync batch of one thread; fewer
  /// where the descriptors allow fewer.
  static constexpr std::size_t kMostFiles = kMostWaitingFiles;
  /// Bytes a group holds at most before it is put in place.
  static constexpr std::uint64_t kMostBytes = kMostWaitingBytes;

  /// places: most_files places the signal cleanup reads, one a waiting
  /// file, which hold its temporary name until it is put in place. The
  /// group is full at most_files files, or once its bytes reach most_bytes.
  /// let_go_beside: threads beside the putting one close the descriptors
  /// of the files put in place, a share of files each, while the renames
  /// go on and after them (the last close of each replaced file frees it,
  /// the file system's work, which is most of a group's time after its
  /// flush when its files are small: it waits more than it computes, so
  /// many threads end it sooner); without, the putting thread closes them
  /// after the group.
  DurablePuts(std::atomic<const char*>* places, std::size_t most_files,
              std::uint64_t most_bytes = kMostBytes,
              bool let_go_beside = false);
  /// Whatever still waits is removed: the old files stay.
  ~DurablePuts();
  DurablePuts(const DurablePuts&) = delete;
  DurablePuts& operator=(const DurablePuts&) = delete;

  bool empty() const { return waiting_.empty(); }
  bool full() const {
    return waiting_.size() >= most_files_ || bytes_ >= most_bytes_;
  }
  /// Starts bringing a file's data to the disk, called by the worker that
  /// wrote it, so that the group's flush waits for less of it; the flush
  /// alone is what the guarantee rests on.
  static void start_writing_out(const WaitingReplacement& file);
  /// Takes a written file, to be put in place after those taken before it;
  /// its place shows it to the signal cleanup from now on. Not full.
  void take(WaitingReplacement&& file);
  /// Puts the group in place: syncfs, the renames in order, the directory
  /// fsyncs; what goes wrong is added to failures (a file whose data could
  /// not be brought to the disk keeps its old file). Empty afterwards; the
  /// descriptors of its files may still be being closed, by threads that
  /// the next group's put and the end wait for.
  void put_in_place(std::vector<FileFailure>& failures);
  /// Removes every waiting temporary file: the old files stay.
  void drop();

 private:
  struct Waiting {
    WaitingReplacement file;
    dev_t device;
    /// Put in place, its directory brought to the disk through another
    /// file: its descriptors may go before the directories are flushed.
    bool early = false;
  };
  /// Brings the data of the files to the disk, once a file system; the
  /// devices done, and failures for the files of those refused.
  std::vector<dev_t> sync_data(std::vector<FileFailure>& failures);
  /// Renames the files whose data is safe, in order; the directories that
  /// took a name, each by one of its files.
  std::vector<const Waiting*> rename_all(const std::vector<dev_t>& synced,
                                         std::vector<FileFailure>& failures);
  /// Brings each directory's new names to the disk.
  static void sync_directories(const std::vector<const Waiting*>& directories,
                               std::vector<FileFailure>& failures);
  /// The files a thread lets go of while the renames go on; more than the
  /// group where none does.
  std::size_t early_share() const;
  /// Hands the files from begin to end that were put in place and whose
  /// directory another file brings to the disk to a thread of their own
  /// that lets go of them; this thread does if none can be started.
  void let_go_early(std::size_t begin, std::size_t end);
  /// Waits for the threads letting go of files.
  void join_letting_go();
  /// Lets go of the files put in place (or given up) not handed to a
  /// thread, and empties the group.
  void clear();

  std::atomic<const char*>* places_;
  std::size_t most_files_;
  std::uint64_t most_bytes_;
  bool let_go_beside_;
  /// The files handed to threads that let go of them, and those threads:
  /// joined as the next group is put in place, and at the end.
  std::deque<std::vector<WaitingReplacement>> handed_;
  std::vector<std::thread> letting_go_;
  /// Never reallocated: the places point into its names.
  std::vector<Waiting> waiting_;
  std::uint64_t bytes_ = 0;
};
