#include "platform/durable_batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/ascii_case.h"
#include "platform/signal_cleanup.h"
#include "platform/waiting_replacement.h"

namespace {

std::string_view final_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// The directory of a path as open takes it: "." for a bare name.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// Descriptors kept for the standard streams and the like before the
/// waiting files and the run's other files share the rest.
constexpr std::size_t kDescriptorsSetAside = 32;
/// As far as the soft limit is raised: room for the most files that wait,
/// twice over, beside the run's own.
constexpr rlim_t kDescriptorsWanted =
    2 * kMostWaitingFiles * kDescriptorsOfWaitingFile + 1024;

/// The soft limit raised to kDescriptorsWanted, or to the hard limit when
/// that is lower; left as it is when higher already or when refused.
void raise_descriptor_limit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlim_t wanted = std::min(files.rlim_max, kDescriptorsWanted);
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted) return;
  files.rlim_cur = wanted;
  setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace

FileFailure durable_failure(DurableStep step, std::string_view name,
                            int error) {
  const char* what = "could not be brought to the disk; the old file was kept";
  if (step == DurableStep::kRename) {
    what = "could not be put in place; the old file was kept";
  } else if (step == DurableStep::kDirectory) {
    what = "the directory's new names could not be brought to the disk";
  }
  return disk_failure(FailureKind::kNotPutInPlace, name, error,
                      std::string(what) + " (" + std::strerror(error) + ")");
}

int sync_directory_names(int at, const char* path) {
  const int fd = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

void make_room_for_waiting_files() {
  static std::once_flag raised;
  std::call_once(raised, raise_descriptor_limit);
}

std::size_t descriptors_allowed() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 ||
      files.rlim_cur == RLIM_INFINITY) {
    return kDescriptorsWanted;
  }
  return static_cast<std::size_t>(files.rlim_cur);
}

std::size_t files_that_may_wait(std::size_t descriptors) {
  if (descriptors <= 2 * kDescriptorsSetAside) return 1;
  return std::max<std::size_t>(
      (descriptors - kDescriptorsSetAside) / 2 / kDescriptorsOfWaitingFile, 1);
}

DurableBatch::DurableBatch()
    : limit_(std::min(kMaxFiles, files_that_may_wait(descriptors_allowed()))) {}

DurableBatch::DurableBatch(std::size_t most_files, std::uint64_t most_bytes)
    : limit_(std::max<std::size_t>(most_files, 1)),
      bounded_by_descriptors_(false),
      most_bytes_(most_bytes) {}

void DurableBatch::make_room() {
  make_room_for_waiting_files();
  if (bounded_by_descriptors_ && waiting_.empty()) {
    limit_ = std::min(kMaxFiles, files_that_may_wait(descriptors_allowed()));
  }
}

DurableBatch::~DurableBatch() {
  discard();
}

void DurableBatch::add(int fd, const std::string& temp,
                       const std::string& final_path) {
  struct stat st {};
  if (fstat(fd, &st) != 0) st.st_dev = 0;
  CleanupSignalsHeld held;
  // Room for a full batch at once: its names are handed to the signal
  // cleanup, which must never read one moved (they are registered again
  // within this section all the same).
  if (waiting_.capacity() < limit_) {
    waiting_.reserve(limit_);
    names_.reserve(limit_);
  }
  const Waiting* const before = waiting_.data();
  waiting_.push_back({fd, st.st_dev, temp, final_path});
  bytes_ += static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  by_path_.emplace(final_path, waiting_.size() - 1);
  ++by_folded_name_[ascii_capitals(final_component(final_path))];
  if (waiting_.data() == before && names_.size() + 1 == waiting_.size()) {
    // The names registered stay where they are: only the new one is added.
    names_.push_back(waiting_.back().temp.c_str());
    cleanup_set_waiting_files(names_.data(), names_.size());
  } else {
    register_names();
  }
}

bool DurableBatch::may_hold(std::string_view path) const {
  return by_folded_name_.count(ascii_capitals(final_component(path))) != 0;
}

int DurableBatch::waiting_for(std::string_view path) const {
  const auto found = by_path_.find(std::string(path));
  return found == by_path_.end() ? -1 : waiting_[found->second].fd;
}

void DurableBatch::register_names() {
  names_.clear();
  for (const Waiting& w : waiting_) names_.push_back(w.temp.c_str());
  cleanup_set_waiting_files(names_.data(), names_.size());
}

void DurableBatch::clear() {
  CleanupSignalsHeld held;
  cleanup_set_waiting_files(nullptr, 0);
  for (const Waiting& w : waiting_) ::close(w.fd);
  waiting_.clear();
  names_.clear();
  by_path_.clear();
  by_folded_name_.clear();
  bytes_ = 0;
}

void DurableBatch::discard() {
  if (waiting_.empty()) return;
  CleanupSignalsHeld held;
  for (const Waiting& w : waiting_) unlink(w.temp.c_str());
  clear();
}

void DurableBatch::add_directory(const std::string& path) {
  // Untrimmed, "out/new/" would yield "out/new" itself rather than "out", the directory that holds
  // the new name; a lone "/" is kept.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string parent = directory_of(trimmed);
  if (std::find(new_entries_.begin(), new_entries_.end(), parent) ==
      new_entries_.end()) {
    new_entries_.push_back(std::move(parent));
  }
}

void DurableBatch::put_in_place(const Rename& rename,
                                std::vector<Failure>& failures) {
  if (empty()) return;
  // The data first, once per file system: a name must never come to point
  // at blocks that a power loss could still take away.
  std::vector<dev_t> synced;
  std::vector<dev_t> refused;
  for (const Waiting& w : waiting_) {
    if (std::find(synced.begin(), synced.end(), w.device) != synced.end() ||
        std::find(refused.begin(), refused.end(), w.device) != refused.end()) {
      continue;
    }
    if (syncfs(w.fd) == 0) {
      synced.push_back(w.device);
      continue;
    }
    refused.push_back(w.device);
    const int error = errno;
    for (const Waiting& same : waiting_) {
      if (same.device != w.device) continue;
      failures.push_back(
          durable_failure(DurableStep::kData, same.final_path, error));
    }
  }
  // Then the names, in the order the files were written; then each
  // directory that took one.
  std::vector<std::string> directories = std::move(new_entries_);
  new_entries_.clear();
  {
    CleanupSignalsHeld held;
    for (Waiting& w : waiting_) {
      const bool data_safe =
          std::find(synced.begin(), synced.end(), w.device) != synced.end();
      if (data_safe && rename(w.temp, w.final_path)) {
        std::string directory = directory_of(w.final_path);
        if (std::find(directories.begin(), directories.end(), directory) ==
            directories.end()) {
          directories.push_back(std::move(directory));
        }
        w.temp.clear();  // renamed: nothing left to remove
        continue;
      }
      if (data_safe) {
        const int error = errno;
        failures.push_back(
            durable_failure(DurableStep::kRename, w.final_path, error));
      }
      unlink(w.temp.c_str());
      w.temp.clear();
    }
    register_names();
  }
  for (const std::string& directory : directories) {
    const int error = sync_directory_names(AT_FDCWD, directory.c_str());
    if (error != 0) {
      failures.push_back(
          durable_failure(DurableStep::kDirectory, directory, error));
    }
  }
  clear();
}
