#include "run/waiting_places.h"

#include "platform/signal_cleanup.h"

WaitingPlaces::WaitingPlaces(std::size_t batches, std::size_t files_in_batch,
                             std::size_t extra)
    : batches_(batches),
      files_in_batch_(files_in_batch),
      count_(batches * files_in_batch + extra),
      places_(std::make_unique<std::atomic<const char*>[]>(count_)) {}

void WaitingPlaces::show_to_cleanup() {
  const CleanupSignalsHeld held;
  cleanup_set_waiting_places(places_.get(), count_);
}

void WaitingPlaces::hide_from_cleanup() {
  const CleanupSignalsHeld held;
  cleanup_set_waiting_places(nullptr, 0);
}

void WaitingPlaces::clear() {
  for (std::size_t i = 0; i < count_; ++i) places_[i].store(nullptr);
}
