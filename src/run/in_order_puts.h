#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/file_failure.h"
#include "run/durable_puts.h"
#include "run/visit_batch.h"
#include "run/waiting_places.h"

/// Puts the files that the batches' visits wrote in place, in walk order,
/// one thread at a time, whichever comes: the thread putting takes on the
/// batches done meanwhile, and the others go back to their visits. The
/// files in place are always the first of the walk, however the run ends
/// (kill -9 included); a put that fails leaves every file after it
/// untouched. The waiting places the signal cleanup reads are kept here.
///
/// Under --sync (durable_files not 0) the files are taken in walk order
/// into one group (DurablePuts) that is brought to the disk and put in
/// place when full, or when the run asks (put_group): a batch counts as
/// put once its files are in the group, and the group's number tells when
/// they are in place.
///
/// Every member is called with the run's lock held, except put_files_of and
/// drop_written_files, which work on a batch no other thread holds.
class InOrderPuts {
 public:
  /// Places for batches batches out at once of at most files_in_batch
  /// files; closing is the visits' end, after which no batch is taken.
  /// Under --sync with let_go_beside, the files of a group put in place
  /// are let go of on threads beside the putting one (DurablePuts).
  InOrderPuts(std::size_t batches, std::size_t files_in_batch,
              const bool& closing, std::size_t durable_files = 0,
              bool let_go_beside = false);

  WaitingPlaces& places() { return places_; }

  /// The files a run that writes may keep waiting at once, open: half the
  /// descriptors the process may have (each waiting file holds a few), the
  /// rest for the visits.
  static std::size_t most_files_waiting();

  /// Puts in place the files of the batches done, in walk order, on the
  /// calling thread, unlocking lock while it puts. Taking stops at a batch
  /// not done, at one whose file could not be put in place (held until
  /// release), and for good after one that ended the run.
  void put_ready(const std::deque<std::unique_ptr<VisitBatch>>& entries,
                 std::unique_lock<std::mutex>& lock);
  /// Lets taking go on after a file that could not be put in place, now
  /// visited again.
  void release() { held_ = false; }

  /// Puts in place the written files of the batch's files not put yet, in
  /// order, until one cannot be (failed); returns how many files are put.
  std::size_t put_files_of(VisitBatch& batch, bool& failed);
  /// Gives up every file of the batch waiting to be put in place.
  static void drop_written_files(VisitBatch& batch);

  /// --sync: puts the group in place now, once no other thread puts,
  /// unlocking lock meanwhile.
  void put_group(std::unique_lock<std::mutex>& lock);
  /// The groups (numbered from 1) in place: a batch whose durable_group is
  /// at most this has its files in place.
  std::size_t groups_in_place() const { return groups_in_place_; }
  /// Moves the failures of the groups put in place into failures.
  void take_failures(std::vector<FileFailure>& failures);

  /// Moves the files put in place whose descriptors are still open into
  /// files, for the caller to let go of once it holds the run's lock no
  /// more: closing the replaced files (the last close frees them) is the
  /// longest part of a put, and is kept out of the section that puts one
  /// file after another and of the loop's thread.
  void take_put_files(std::vector<WaitingReplacement>& files);
  /// Lets go of the files put in place that nobody took.
  ~InOrderPuts();
  InOrderPuts(const InOrderPuts&) = delete;
  InOrderPuts& operator=(const InOrderPuts&) = delete;

 private:
  /// Takes the written files of the batch's files not put yet into the
  /// group, putting it in place whenever it fills; called unlocked.
  void take_into_group(VisitBatch& batch);
  /// Puts the group in place, unlocked; its failures wait in
  /// group_failures_.
  void put_group_unlocked();
  /// Records, locked, what putting groups in place came to.
  void note_groups_put();
  /// Keeps the batch's files from begin to end, put in place, for a thread
  /// to let go of (take_put_files); called locked.
  void keep_put_files(VisitBatch& batch, std::size_t begin, std::size_t end);

  WaitingPlaces places_;
  const bool& closing_;
  /// No batch is taken: for a while (a file that could not be put is
  /// visited again first), and for good.
  bool held_ = false;
  bool stopped_ = false;
  /// A thread is putting files in place: no other does meanwhile.
  bool putting_ = false;
  std::condition_variable putting_ended_;
  std::optional<DurablePuts> group_;
  /// The group being filled, and the groups put by the thread putting,
  /// not yet noted; their failures.
  std::size_t group_number_ = 1;
  std::size_t groups_put_unnoted_ = 0;
  std::size_t groups_in_place_ = 0;
  std::vector<FileFailure> group_failures_;
  std::vector<FileFailure> failures_;
  /// Files put in place, their descriptors not closed yet.
  std::vector<WaitingReplacement> put_files_;
};
