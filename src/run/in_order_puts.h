#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "run/visit_batch.h"
#include "run/waiting_places.h"

/// Puts the files that the batches' visits wrote in place, in walk order,
/// one thread at a time, whichever comes: the thread putting takes on the
/// batches done meanwhile, and the others go back to their visits. The
/// files in place are always the first of the walk, however the run ends
/// (kill -9 included); a put that fails leaves every file after it
/// untouched. The waiting places the signal cleanup reads are kept here.
///
/// Every member is called with the run's lock held, except put_files_of and
/// drop_written_files, which work on a batch no other thread holds.
class InOrderPuts {
 public:
  /// Places for batches batches out at once of at most files_in_batch
  /// files; closing is the visits' end, after which no batch is taken.
  InOrderPuts(std::size_t batches, std::size_t files_in_batch,
              const bool& closing)
      : places_(batches, files_in_batch), closing_(closing) {}

  WaitingPlaces& places() { return places_; }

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

 private:
  WaitingPlaces places_;
  const bool& closing_;
  /// No batch is taken: for a while (a file that could not be put is
  /// visited again first), and for good.
  bool held_ = false;
  bool stopped_ = false;
  /// A thread is putting files in place: no other does meanwhile.
  bool putting_ = false;
};
