#include "run/durable_puts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/durable_batch.h"
#include "platform/signal_cleanup.h"

namespace {

/// The directory of a path as the run names it: "." for a bare name.
std::string_view directory_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool holds(const std::vector<dev_t>& devices, dev_t device) {
  return std::find(devices.begin(), devices.end(), device) != devices.end();
}

/// The files put in place that a thread beside the renames lets go of: a
/// thread begins as soon as so many are renamed.
constexpr std::size_t kFilesToLetGoOfAThread = 64;

}  // namespace

DurablePuts::DurablePuts(std::atomic<const char*>* places,
                         std::size_t most_files, std::uint64_t most_bytes,
                         bool let_go_beside)
    : places_(places),
      most_files_(std::max<std::size_t>(most_files, 1)),
      most_bytes_(most_bytes),
      let_go_beside_(let_go_beside) {
  waiting_.reserve(most_files_);
}

DurablePuts::~DurablePuts() {
  join_letting_go();
  drop();
}

void DurablePuts::start_writing_out(const WaitingReplacement& file) {
  if (file.lock_fd >= 0) {
    sync_file_range(file.lock_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
}

void DurablePuts::take(WaitingReplacement&& file) {
  struct stat st {};
  if (fstat(file.lock_fd, &st) != 0) st.st_dev = 0;
  const CleanupSignalsHeld held;
  waiting_.push_back({std::move(file), st.st_dev});
  bytes_ += static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  places_[waiting_.size() - 1].store(waiting_.back().file.temp_path.c_str());
}

std::vector<dev_t> DurablePuts::sync_data(std::vector<FileFailure>& failures) {
  // The data first, once a file system: a name must never come to point at
  // blocks that a power loss could still take away.
  std::vector<dev_t> synced;
  std::vector<dev_t> refused;
  for (const Waiting& w : waiting_) {
    if (holds(synced, w.device) || holds(refused, w.device)) continue;
    if (syncfs(w.file.lock_fd) == 0) {
      synced.push_back(w.device);
      continue;
    }
    const int error = errno;
    refused.push_back(w.device);
    for (const Waiting& same : waiting_) {
      if (same.device != w.device) continue;
      failures.push_back(
          durable_failure(DurableStep::kData, same.file.final_path, error));
    }
  }
  return synced;
}

std::vector<const DurablePuts::Waiting*> DurablePuts::rename_all(
    const std::vector<dev_t>& synced, std::vector<FileFailure>& failures) {
  std::vector<const Waiting*> directories;
  const std::size_t share = early_share();
  std::size_t handed = 0;
  const CleanupSignalsHeld held;
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    Waiting& w = waiting_[i];
    const bool data_safe = holds(synced, w.device);
    KeptFile kept = KeptFile::kNone;
    if (data_safe && put_replacement_in_place(w.file, kept)) {
      const std::string_view directory = directory_of(w.file.final_path);
      if (std::none_of(directories.begin(), directories.end(),
                       [&](const Waiting* d) {
                         return directory_of(d->file.final_path) == directory;
                       })) {
        directories.push_back(&w);
      } else {
        w.early = true;
      }
    } else {
      if (data_safe) {
        const int error = errno;
        failures.push_back(
            durable_failure(DurableStep::kRename, w.file.final_path, error));
      }
      // The descriptors stay until the directories are brought to the
      // disk: only the temporary file goes.
      if (w.file.named && !w.file.in_place) {
        unlinkat(w.file.directory_fd, temp_name_of(w.file).c_str(), 0);
      }
      w.file.in_place = true;
    }
    // Out of the signal cleanup's list: the name is gone, or the file is.
    places_[i].store(nullptr);
    // Closing the replaced files (the last close of each frees it) goes on
    // beside the renames, which wait for nothing of it.
    if (i + 1 - handed >= share) {
      let_go_early(handed, i + 1);
      handed = i + 1;
    }
  }
  return directories;
}

std::size_t DurablePuts::early_share() const {
  return let_go_beside_ ? kFilesToLetGoOfAThread : waiting_.size() + 1;
}

void DurablePuts::let_go_early(std::size_t begin, std::size_t end) {
  std::vector<WaitingReplacement>& files = handed_.emplace_back();
  for (std::size_t i = begin; i < end; ++i) {
    // The place left behind holds no descriptor.
    if (waiting_[i].early) {
      files.push_back(std::exchange(waiting_[i].file, WaitingReplacement{}));
    }
  }
  try {
    letting_go_.emplace_back([&files] {
      leave_outside_signals_to_other_threads();
      for (WaitingReplacement& file : files) let_go_of_replacement(file);
    });
  } catch (const std::system_error&) {
    // No thread to spare: this one closes them.
    for (WaitingReplacement& file : files) let_go_of_replacement(file);
  }
}

void DurablePuts::join_letting_go() {
  for (std::thread& thread : letting_go_) thread.join();
  letting_go_.clear();
  handed_.clear();
}

void DurablePuts::sync_directories(
    const std::vector<const Waiting*>& directories,
    std::vector<FileFailure>& failures) {
  for (const Waiting* w : directories) {
    // The directory held open to put the file is O_PATH: it is opened
    // through it to be flushed, whatever its name leads to now.
    const int error = sync_directory_names(w->file.directory_fd, ".");
    if (error != 0) {
      failures.push_back(durable_failure(
          DurableStep::kDirectory, directory_of(w->file.final_path), error));
    }
  }
}

void DurablePuts::put_in_place(std::vector<FileFailure>& failures) {
  if (waiting_.empty()) return;
  // The threads of the group before have had its successor's writing to
  // end in.
  join_letting_go();
  const std::vector<dev_t> synced = sync_data(failures);
  sync_directories(rename_all(synced, failures), failures);
  clear();
}

void DurablePuts::clear() {
  for (Waiting& w : waiting_) let_go_of_replacement(w.file);
  waiting_.clear();
  bytes_ = 0;
}

void DurablePuts::drop() {
  if (waiting_.empty()) return;
  const CleanupSignalsHeld held;
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    // A file handed to a thread to let go of is in place already.
    if (!waiting_[i].early) drop_replacement(waiting_[i].file);
    places_[i].store(nullptr);
  }
  waiting_.clear();
  bytes_ = 0;
}
