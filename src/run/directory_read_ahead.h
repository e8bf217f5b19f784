#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/disk.h"
#include "run/worker_setup.h"

/// The listings of a walk down a tree made ahead of need on a thread of
/// their own, so that the thread that walks the files does not wait for
/// them: when the walk lists a directory's directories, those are listed
/// (their matching files and their directories) while the files before them
/// are visited. A listing not made ahead is made when it is needed.
class DirectoryReadAhead {
 public:
  /// What listing a directory gave.
  struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> directories;
    /// subdirectories failed: 0 or -1, and the system's reason.
    int directories_status = 0;
    std::string directories_error;
  };

  /// Listings asked for and not yet taken, at most this many.
  static constexpr std::size_t kMostAhead = 8;

  /// Lists through a disk of its own, made by make_disk, taking symbolic
  /// links as links says.
  DirectoryReadAhead(const DiskMaker& make_disk, Links links);
  ~DirectoryReadAhead();
  DirectoryReadAhead(const DirectoryReadAhead&) = delete;
  DirectoryReadAhead& operator=(const DirectoryReadAhead&) = delete;

  /// Asks for the listing of directory, whose matching files pattern
  /// names, to be made ahead, before those asked for already (first) or
  /// after them; ignored when many are asked for already.
  void expect(const std::string& directory, const std::string& pattern,
              bool first);
  /// The listing of directory: the one made ahead (waited for while it is
  /// being made), or one made now through disk.
  Listing take(Directories& disk, const std::string& directory,
               const std::string& pattern);

 private:
  struct Request {
    std::string directory;
    std::string pattern;
  };
  Listing list(Directories& disk, const std::string& directory,
               const std::string& pattern) const;
  void work();

  std::unique_ptr<Disk> disk_;
  Links links_;
  std::mutex mutex_;
  std::condition_variable asked_;
  std::condition_variable listed_;
  std::deque<Request> requests_;
  /// Every directory asked for and not yet taken; a null listing is still
  /// being made or waits its turn.
  std::map<std::string, std::unique_ptr<Listing>> listings_;
  bool closing_ = false;
  std::thread thread_;
};
