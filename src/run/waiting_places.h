#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

/// The places the signal cleanup reads the temporary files of an in-place
/// run's workers from (platform/signal_cleanup.h): one a file of every
/// batch that may be out at once, found by the batch's index, so that a
/// signal that ends the run removes each file written in full and not yet
/// put in place. A place holds the temporary's path from the moment the
/// worker hands the file over until it is put in place or given up. Under
/// --sync extra places follow, for the files taken from the batches to wait
/// for the disk together.
class WaitingPlaces {
 public:
  WaitingPlaces(std::size_t batches, std::size_t files_in_batch,
                std::size_t extra = 0);

  /// The place of the file of the batch of that index.
  std::atomic<const char*>& of(std::size_t batch_index, std::size_t file) {
    return places_[(batch_index % batches_) * files_in_batch_ + file];
  }
  /// The extra places, after those of the batches.
  std::atomic<const char*>* extra() {
    return places_.get() + batches_ * files_in_batch_;
  }
  /// Shows the places to the signal cleanup; and takes them away, after
  /// which the files still waiting are the run's to give up.
  void show_to_cleanup();
  void hide_from_cleanup();
  /// Empties every place: the files waiting are given up.
  void clear();

 private:
  std::size_t batches_;
  std::size_t files_in_batch_;
  std::size_t count_;
  std::unique_ptr<std::atomic<const char*>[]> places_;
};
