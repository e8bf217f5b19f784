#include "run/directory_read_ahead.h"

#include <utility>

#include "platform/signal_cleanup.h"

DirectoryReadAhead::DirectoryReadAhead(const DiskMaker& make_disk, Links links)
    : disk_(make_disk()), links_(links) {
  thread_ = std::thread([this] { work(); });
}

DirectoryReadAhead::~DirectoryReadAhead() {
  {
    std::lock_guard lock(mutex_);
    // Requests still queued are dropped; a listing under way is finished before join() returns.
    closing_ = true;
  }
  asked_.notify_all();
  thread_.join();
}

void DirectoryReadAhead::expect(const std::string& directory,
                                const std::string& pattern, bool first) {
  {
    std::lock_guard lock(mutex_);
    if (listings_.size() >= kMostAhead || listings_.count(directory) != 0) {
      return;
    }
    listings_.emplace(directory, nullptr);
    if (first) {
      requests_.push_front({directory, pattern});
    } else {
      requests_.push_back({directory, pattern});
    }
  }
  asked_.notify_one();
}

DirectoryReadAhead::Listing DirectoryReadAhead::take(
    Directories& disk, const std::string& directory,
    const std::string& pattern) {
  std::unique_lock lock(mutex_);
  const auto found = listings_.find(directory);
  if (found == listings_.end()) {
    lock.unlock();
    return list(disk, directory, pattern);
  }
  // One not yet begun is made here rather than waited for.
  for (auto request = requests_.begin(); request != requests_.end();
       ++request) {
    if (request->directory != directory) continue;
    requests_.erase(request);
    listings_.erase(found);
    lock.unlock();
    return list(disk, directory, pattern);
  }
  listed_.wait(lock, [&] { return found->second != nullptr; });
  Listing listing = std::move(*found->second);
  listings_.erase(found);
  return listing;
}

DirectoryReadAhead::Listing DirectoryReadAhead::list(
    Directories& disk, const std::string& directory,
    const std::string& pattern) const {
  Listing listing;
  listing.files = disk.matching_files(pattern, links_);
  listing.directories_status =
      disk.subdirectories(directory, listing.directories, links_);
  if (listing.directories_status != 0) {
    listing.directories_error = disk.last_error();
  }
  return listing;
}

void DirectoryReadAhead::work() {
  leave_outside_signals_to_other_threads();
  std::unique_lock lock(mutex_);
  for (;;) {
    asked_.wait(lock, [&] { return closing_ || !requests_.empty(); });
    if (closing_) return;
    const Request request = std::move(requests_.front());
    requests_.pop_front();
    lock.unlock();
    auto listing = std::make_unique<Listing>(
        list(*disk_, request.directory, request.pattern));
    lock.lock();
    listings_[request.directory] = std::move(listing);
    listed_.notify_all();
  }
}
