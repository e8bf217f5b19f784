// RealDisk's slots, the names it hands the file system, and what a name
// stands for; its other jobs are in the files real_disk.h names.

#include "platform/real_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/name_split.h"
#include "platform/real_disk_helpers.h"
#include "platform/signal_cleanup.h"

using namespace real_disk_detail;

RealDisk::RealDisk() : RealDisk(std::make_shared<StaleTemporarySweep>()) {}

RealDisk::RealDisk(std::shared_ptr<StaleTemporarySweep> sweep)
    : sweep_(std::move(sweep)) {}

void RealDisk::keep_open_files_to_this_thread() {
  // The threads of a process share one table of descriptors, and every
  // open and close takes its lock: with many threads opening small files
  // that lock, not the files, sets the pace. A table of the thread's own
  // (a copy of the shared one) takes it out of the way; should the system
  // refuse, the shared table serves as before.
#ifndef __SANITIZE_THREAD__
  // (ThreadSanitizer knows a descriptor by its number in every thread, and
  // would take two files of one number in two tables for a race.)
  static_cast<void>(unshare(CLONE_FILES));
#endif
}

RealDisk::~RealDisk() {
  // Files already counted as written are put in place.
  put_batch_in_place();
  // A file still open here was never finished (the run ended midway): it is
  // given up, not put in place.
  for (Slot& slot : slots_) {
    if (slot.fd < 0) continue;
    discard(slot);
    close_descriptor(slot);
    if (slot.copy_to >= 0) ::close(slot.copy_to);
    slot.copy_to = -1;
    slot.directory.reset();
    slot.old_file_open.reset();
  }
  cleanup_set_partial_file(nullptr);
}

void RealDisk::fail(int code, const char* text) {
  last_errno_ = code;
  last_text_ = text ? text : "";
}

std::string RealDisk::last_error() const {
  if (last_errno_ == 0 && !last_text_.empty()) return last_text_;
  return std::strerror(last_errno_);
}

RealDisk::Slot* RealDisk::slot_of(Handle handle) {
  int index = handle - kFirstHandle;
  if (index < 0 || index >= static_cast<int>(kSlots) || slots_[index].fd < 0) {
    fail(EBADF);
    return nullptr;
  }
  return &slots_[index];
}

bool RealDisk::has_free_slot() {
  for (const Slot& slot : slots_)
    if (slot.fd < 0) return true;
  fail(EMFILE);
  return false;
}

void RealDisk::PageBuffer::allocate(std::size_t size) {
  storage.reset(new char[size + kPageSize]);
  const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
  bytes = storage.get() + (kPageSize - address % kPageSize) % kPageSize;
}

Handle RealDisk::take_slot(int fd, bool writing) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (slot.fd >= 0) continue;
    slot.fd = fd;
    slot.writing = writing;
    slot.opened_as.reset();
    slot.begin = slot.end = 0;
    slot.end_at = -1;
    slot.at_known_end = false;
    slot.kept_from = 0;
    slot.read_ahead = kReadAhead;
    slot.pending_error = 0;
    slot.origin = 0;
    slot.times = {timespec{0, UTIME_OMIT}, timespec{0, UTIME_OMIT}};
    PageBuffer& buffer = writing ? slot.write_buffer : slot.read_buffer;
    if (!buffer) buffer.allocate(writing ? kWriteBufferSize : kReadBufferSize);
    return static_cast<Handle>(kFirstHandle + i);
  }
  ::close(fd);
  fail(EMFILE);
  return -1;
}

const char* RealDisk::system_name(std::string_view name) {
  name_buffer_.assign(name);
  return name_buffer_.c_str();
}

EntryKind RealDisk::entry_kind(std::string_view name) {
  settle_waiting(name);
  const char* path = system_name(name);
  struct stat st {};
  if (stat(path, &st) != 0) {
    return lstat(path, &st) == 0 ? EntryKind::kOther : EntryKind::kMissing;
  }
  if (S_ISREG(st.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

long RealDisk::length(Handle handle) {
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (slot->writing && !flush(*slot)) {
    fail(slot->pending_error);
    return -1;
  }
  struct stat st;
  if (fstat(slot->fd, &st) != 0) {
    fail(errno);
    return -1;
  }
  return static_cast<long>(st.st_size);
}

bool RealDisk::same_file(std::string_view a, std::string_view b) {
  settle_waiting(a);
  settle_waiting(b);
  struct stat sa, sb;
  if (stat(system_name(a), &sa) != 0) return false;
  if (stat(system_name(b), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RealDisk::identify(std::string_view name, FileIdentity& identity) {
  if (identify_without_looking(name, identity)) return true;
  settle_waiting(name);
  struct statx st {};
  if (statx(AT_FDCWD, system_name(name), 0, STATX_INO | STATX_BTIME, &st) !=
      0) {
    fail(errno);
    return false;
  }
  identity = identity_of(st);
  take_for_its_replacement(identity);
  return true;
}

bool RealDisk::identify_without_looking(std::string_view name,
                                        FileIdentity& identity) {
  if (handed_over_ && handed_over_->final_path == name) {
    identity = handed_over_->new_file;
    return true;
  }
  if (put_last_ && put_last_->final_path == name) {
    identity = put_last_->file;
    return true;
  }
  // A file waiting in the batch is the one its name will hold: the run
  // knows its own output by it without putting the batch in place early.
  const int waiting = batch_.empty() ? -1 : batch_.waiting_for(name);
  return waiting != -1 && identity_of_open_file(waiting, identity);
}

void RealDisk::take_for_its_replacement(FileIdentity& identity) const {
  if (handed_over_ && handed_over_->had_old &&
      identity == handed_over_->old_file) {
    identity = handed_over_->new_file;
  }
}

void RealDisk::set_write_settings(const WriteSettings& settings) {
  settings_ = settings;
  if (settings.sync) batch_.make_room();
}

int RealDisk::set_attribute(int fd, const char* name, const void* value,
                            std::size_t size) {
  return fsetxattr(fd, name, value, size, 0);
}
