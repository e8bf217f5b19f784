// RealDisk's close of a created file: put in place (or left waiting in the
// --sync batch), kept from a name taken meanwhile, or dropped.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fd_write.h"
#include "platform/name_split.h"
#include "platform/real_disk.h"
#include "platform/real_disk_helpers.h"
#include "platform/signal_cleanup.h"
#include "platform/waiting_replacement.h"

using namespace real_disk_detail;

namespace {

/// True when the file written (open for reading and writing at written)
/// and the file name in the directory open at directory_fd hold the same
/// bytes; false also when either cannot be read.
bool same_contents(int written, int directory_fd, const std::string& name) {
  const int fb = openat(directory_fd, name.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat sa {
  }, sb{};
  bool same = fb >= 0 && fstat(written, &sa) == 0 && fstat(fb, &sb) == 0 &&
              S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
  constexpr std::size_t kPiece = 64 * 1024;
  std::unique_ptr<char[]> pa(new char[kPiece]), pb(new char[kPiece]);
  for (off_t at = 0; same;) {
    const ssize_t got = pread(written, pa.get(), kPiece, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      same = got == 0 && read_retry(fb, pb.get(), 1) == 0;
      break;
    }
    at += got;
    std::size_t have = 0;
    while (same && have < static_cast<std::size_t>(got)) {
      ssize_t part =
          read_retry(fb, pb.get() + have, static_cast<std::size_t>(got) - have);
      if (part <= 0)
        same = false;
      else
        have += static_cast<std::size_t>(part);
    }
    same = same && std::memcmp(pa.get(), pb.get(), have) == 0;
  }
  if (fb >= 0) ::close(fb);
  return same;
}

}  // namespace

void RealDisk::discard(Slot& slot) {
  if (slot.temp_path.empty()) return;
  if (!slot.named) {
    // Closed, a file without a name is gone.
    slot.temp_path.clear();
    return;
  }
  const bool indexed = case_index_current(slot.temp_path);
  if (slot.directory) {
    unlinkat(slot.directory.get(),
             slot.temp_path.substr(final_start(slot.temp_path)).c_str(), 0);
  } else {
    unlink(slot.temp_path.c_str());
  }
  case_index_follow(slot.temp_path, indexed);
  slot.temp_path.clear();
  register_partial_file();
}

void RealDisk::fail_writes(Handle handle, int error) {
  Slot* slot = slot_of(handle);
  if (!slot || !slot->writing) return;
  if (slot->pending_error == 0) slot->pending_error = error;
  discard(*slot);
}

void RealDisk::register_partial_file() {
  for (const Slot& slot : slots_) {
    if (slot.fd >= 0 && slot.writing && slot.named && !slot.temp_path.empty()) {
      cleanup_set_partial_file(slot.temp_path.c_str());
      return;
    }
  }
  cleanup_set_partial_file(nullptr);
}

int RealDisk::close(Handle handle) {
  kept_ = KeptFile::kNone;
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (slot->fd_share) {
    // A file read that its replacement still pins: the last of the two
    // closes the descriptor.
    release(*slot);
    return 0;
  }
  int result = 0;
  if (slot->writing && !flush(*slot)) {
    fail(slot->pending_error);
    result = -1;
  }
  if (result == 0 && slot->copy_to >= 0 && !copy_out(*slot)) result = -1;
  // What could not be kept of the old file is told only when the new one
  // takes its place: a put that fails leaves the old file as it was.
  const std::size_t problems_before = problems_.size();
  if (result == 0 && slot->writing) finish_identity(*slot);
  // The times go last: every write before would set them anew.
  if (result == 0 && slot->writing && slot->times[1].tv_nsec != UTIME_OMIT &&
      futimens(slot->fd, slot->times.data()) != 0) {
    fail(errno);
    result = -1;
  }
  // A file written beside others waits its turn (which brings it to the
  // disk under --sync); one written alone may wait in the --sync batch.
  if (result == 0 && turn_ && !slot->temp_path.empty()) {
    hand_over(*slot);
    return 0;
  }
  if (result == 0 && settings_.sync && !slot->temp_path.empty()) {
    wait_in_batch(*slot);
    return 0;
  }
  // A close that may report a write error comes before the put, and a
  // copy of the descriptor keeps the temporary file's lock until it has
  // been renamed; elsewhere the file's own descriptor keeps it, closed once
  // the put is done.
  const bool to_put = !slot->temp_path.empty();
  const bool close_first = !to_put || closes_with_write_errors(*slot);
  int lock = -1;
  if (close_first) {
    lock = to_put ? fcntl(slot->fd, F_DUPFD_CLOEXEC, 3) : -1;
    if (::close(slot->fd) != 0 && result == 0) {
      fail(errno);
      result = -1;
    }
  }
  if (result == 0 && to_put) {
    // The put and the end of the temporary file's registration are one
    // section: the signals are held back once for both, and no signal
    // between them can send the cleanup after a name that is no longer
    // the run's.
    CleanupSignalsHeld held;
    WaitingReplacement file = replacement_of(*slot);
    const bool put = put_in_place(file);
    const int put_error = errno;
    if (put && slot->written_as) {
      put_last_ = PutLast{slot->final_path, slot->written_as->identity};
    }
    if (put || file.in_place) {
      // Renamed, the temporary name is gone, or holds a file another
      // process put under the name meanwhile that could not be swapped
      // back: it is not the run's to remove.
      slot->temp_path.clear();
      register_partial_file();
    }
    if (!put) {
      // The old file stays; the release removes the temporary file.
      fail(put_error);
      result = -1;
      const std::size_t keep = std::max(problems_before, problems_taken_);
      problems_.erase(problems_.begin() + static_cast<std::ptrdiff_t>(keep),
                      problems_.end());
    }
  }
  if (!close_first && ::close(slot->fd) != 0 && result == 0) {
    fail(errno);
    result = -1;
  }
  if (lock >= 0) ::close(lock);
  release(*slot);
  return result;
}

bool RealDisk::closes_with_write_errors(const Slot& slot) {
  // The device is known from the look after the last write; without that
  // look (a new file) the close comes first.
  return !slot.written_as ||
         close_may_report_write_errors(slot.fd, slot.written_as->st.st_dev);
}

bool RealDisk::close_may_report_write_errors(int fd, dev_t device) {
  return !local_file_systems_.holds(fd, device);
}

void RealDisk::hand_over(Slot& slot) {
  WaitingReplacement file = replacement_of(slot);
  identity_of_open_file(slot.fd, file.new_file);
  // Until it is renamed the run knows the name by the file that will have
  // it, as it knows a file waiting in a batch.
  handed_over_ =
      HandedOver{file.final_path, slot.had_old, slot.old_file, file.new_file};
  {
    CleanupSignalsHeld held;
    // The descriptors go with the file: its own holds the lock until the
    // rename.
    file.lock_fd = slot.fd;
    slot.fd = -1;
    slot.temp_path.clear();
    release(slot);
    // A named file is known to the signal cleanup again before this
    // section ends.
    turn_->hand_over(std::move(file));
  }
}

WaitingReplacement RealDisk::replacement_of(const Slot& slot) {
  WaitingReplacement file;
  file.temp_path = slot.temp_path;
  file.final_path = slot.final_path;
  file.directory_fd = slot.directory.get();
  file.directory_share = slot.directory;
  file.final_name = slot.final_name;
  file.claim_new = slot.claim_new;
  file.replaces_old = slot.replaces_old;
  file.old_fd = slot.old_file_open.get();
  file.old_share = slot.old_file_open;
  if (slot.had_old) file.old_file = slot.old_file;
  file.named = slot.named;
  return file;
}

bool RealDisk::put_in_place(const Slot& slot) {
  // The slot keeps its descriptors, which its release closes.
  WaitingReplacement file = replacement_of(slot);
  return put_in_place(file);
}

bool RealDisk::put_in_place(WaitingReplacement& file) {
  const bool indexed = case_index_current(file.final_path);
  KeptFile kept = KeptFile::kNone;
  const bool renamed = put_replacement_in_place(file, kept);
  if (kept != KeptFile::kNone) kept_ = kept;
  const int error = errno;
  case_index_follow(file.final_path, indexed);
  errno = error;
  return renamed;
}

void RealDisk::close_descriptor(Slot& slot) {
  if (!slot.fd_share) ::close(slot.fd);
  slot.fd_share.reset();
  slot.fd = -1;
}

void RealDisk::release(Slot& slot) {
  discard(slot);
  if (slot.copy_to >= 0) ::close(slot.copy_to);
  bool was_writing = slot.writing;
  slot.fd = slot.copy_to = -1;
  slot.writing = false;
  slot.opened_as.reset();
  slot.final_path.clear();
  slot.claim_new = slot.replaces_old = slot.had_old = false;
  slot.fd_share.reset();
  slot.directory.reset();
  slot.old_file_open.reset();
  slot.final_name.clear();
  slot.old_file = {};
  slot.old_size = -1;
  slot.keeps_identity = false;
  slot.written_as.reset();
  slot.capability.reset();
  slot.named = true;
  slot.begin = slot.end = 0;
  slot.pending_error = 0;
  if (was_writing) register_partial_file();
}

bool RealDisk::copy_out(Slot& slot) {
  if (lseek(slot.fd, 0, SEEK_SET) != 0) {
    fail(errno);
    return false;
  }
  char* buffer = slot.write_buffer.get();
  for (;;) {
    ssize_t got = read_retry(slot.fd, buffer, kWriteBufferSize);
    if (got == 0) break;
    std::size_t count = got < 0 ? 0 : static_cast<std::size_t>(got);
    if (got < 0 || write_all(slot.copy_to, buffer, count) != count) {
      fail(errno);
      return false;
    }
  }
  int out = slot.copy_to;
  slot.copy_to = -1;
  if (::close(out) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

void RealDisk::abandon(Handle handle) {
  Slot* slot = slot_of(handle);
  if (!slot) return;
  close_descriptor(*slot);
  release(*slot);
}

int RealDisk::close_unless_same(Handle handle) {
  kept_ = KeptFile::kNone;
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (!slot->writing || slot->temp_path.empty() || !flush(*slot) ||
      !same_size_as_old(*slot) ||
      !same_contents(slot->fd, slot->directory.get(), slot->final_name)) {
    return close(handle);
  }
  // The file in place already is the new one, byte for byte: it is kept
  // untouched and the temporary file goes.
  if (::close(slot->fd) != 0) {
    fail(errno);
    release(*slot);
    return -1;
  }
  release(*slot);
  return 0;
}

bool RealDisk::same_size_as_old(Slot& slot) {
  // A copy of another size is new without a look at the old file's bytes.
  if (slot.old_size < 0) return true;
  const OpenLook* written = look_after_writes(slot);
  return written == nullptr || written->st.st_size == slot.old_size;
}

const RealDisk::OpenLook* RealDisk::look_after_writes(Slot& slot) {
  if (!slot.written_as) {
    OpenLook look;
    if (!look_at_open_file(slot.fd, look.st, look.identity)) return nullptr;
    slot.written_as = look;
  }
  return &*slot.written_as;
}

void RealDisk::wait_in_batch(Slot& slot) {
  {
    CleanupSignalsHeld held;
    WaitingReplacement waiting = replacement_of(slot);
    // The batch holds the file's own descriptor and removes the file if
    // need be; the others wait here.
    batch_.add(slot.fd, slot.temp_path, slot.final_path);
    waiting_checks_[slot.temp_path] = std::move(waiting);
    slot.temp_path.clear();
    release(slot);
  }
  if (batch_.full()) put_batch_in_place();
}

void RealDisk::put_batch_in_place() {
  if (batch_.empty()) return;
  std::vector<DurableBatch::Failure> failures;
  batch_.put_in_place(
      [this](const std::string& temp, const std::string& /*final_path*/) {
        const auto check = waiting_checks_.find(temp);
        if (check == waiting_checks_.end()) {
          errno = ENOENT;
          return false;
        }
        return put_in_place(check->second);
      },
      failures);
  for (auto& [temp, waiting] : waiting_checks_) {
    let_go_of_replacement(waiting);
  }
  waiting_checks_.clear();
  for (DurableBatch::Failure& failure : failures) {
    problems_.push_back(std::move(failure));
  }
}

void RealDisk::settle_waiting(std::string_view path) {
  if (!batch_.empty() && batch_.may_hold(path)) put_batch_in_place();
}

void RealDisk::finish_writes() {
  put_batch_in_place();
}

bool RealDisk::take_problem(DiskProblem& problem) {
  if (problems_taken_ == problems_.size()) {
    problems_.clear();
    problems_taken_ = 0;
    return false;
  }
  problem = std::move(problems_[problems_taken_++]);
  return true;
}
