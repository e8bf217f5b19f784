// RealDisk's reading: open_read, and read, peek, skip and seek over each
// slot's read-ahead.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/real_disk.h"
#include "platform/real_disk_helpers.h"

using namespace real_disk_detail;

Handle RealDisk::open_read(std::string_view name) {
  // The file handed over last is known by its own identity from here on:
  // a new visit begins by opening its source.
  handed_over_.reset();
  put_last_.reset();
  if (opened_ahead_ && opened_ahead_->name == name) {
    const Handle handle = opened_ahead_->handle;
    opened_ahead_.reset();
    return handle;
  }
  if (!has_free_slot()) return -1;
  settle_waiting(name);
  // Non-blocking, so that a FIFO or a device cannot hold up the open; only
  // regular files are kept. A final link is followed only once an open
  // that does not follow it fails for it: what that open gives is the file
  // the name itself held.
  bool through_link = false;
  const int fd = open_to_read(name, through_link);
  if (fd < 0) {
    fail(errno);
    return -1;
  }
  // One look at what was opened serves the whole visit: what it is, its
  // times, and which file it is, which the descriptor cannot change.
  struct stat st {};
  FileIdentity identity;
  InodeFlags flags;
  bool stat_failed = !look_at_open_file(fd, st, identity, &flags);
  if (stat_failed || !S_ISREG(st.st_mode)) {
    refuse_open(fd, stat_failed ? errno : 0, st.st_mode);
    return -1;
  }
  return keep_opened(fd, st, identity, flags, name, through_link);
}

int RealDisk::open_to_read(std::string_view name, bool& through_link) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(system_name(name), kFlags | O_NOFOLLOW);
  through_link = fd < 0 && errno == ELOOP;
  if (through_link) fd = ::open(name_buffer_.c_str(), kFlags);
  return fd;
}

Handle RealDisk::keep_opened(int fd, const struct stat& st,
                             const FileIdentity& identity, InodeFlags flags,
                             std::string_view name, bool through_link) {
  // O_NONBLOCK has no effect on a regular file, so it may stay set.
  const Handle handle = take_slot(fd, false);
  if (handle != -1) {
    Slot& slot = slots_[handle - kFirstHandle];
    slot.times = {st.st_atim, st.st_mtim};
    slot.end_at = 0;
    slot.opened_as = OpenLook{st, identity, flags};
    slot.opened_name.assign(name);
    slot.opened_through_link = through_link;
  }
  return handle;
}

// The file's identity is taken from the open the read will use: the name
// is looked up once, and the file judged is the file read. Where the name
// is what decides (a file this disk is still putting under it), or the open
// tells nothing (a name that cannot be opened, but may be looked at), the
// answer is identify's.
bool RealDisk::identify_to_read(std::string_view name, FileIdentity& identity) {
  let_go_of_opened_ahead();
  if (identify_without_looking(name, identity)) return true;
  if (!has_free_slot()) return identify(name, identity);
  settle_waiting(name);
  bool through_link = false;
  const int fd = open_to_read(name, through_link);
  if (fd < 0) return identify(name, identity);
  struct stat st {};
  InodeFlags flags;
  if (!look_at_open_file(fd, st, identity, &flags)) {
    ::close(fd);
    return identify(name, identity);
  }
  const FileIdentity opened = identity;
  take_for_its_replacement(identity);
  // What is no regular file is refused by the read's own open; the file
  // being replaced is read, if at all, as the read finds it then.
  if (!S_ISREG(st.st_mode) || identity != opened) {
    ::close(fd);
    return true;
  }
  const Handle handle =
      keep_opened(fd, st, identity, flags, name, through_link);
  if (handle != -1) opened_ahead_ = OpenedAhead{std::string(name), handle};
  return true;
}

void RealDisk::let_go_of_opened_ahead() {
  if (!opened_ahead_) return;
  const Handle handle = opened_ahead_->handle;
  opened_ahead_.reset();
  abandon(handle);
}

bool RealDisk::identify_open(Handle handle, FileIdentity& identity) {
  const Slot* slot = slot_of(handle);
  if (slot == nullptr || !slot->opened_as) return false;
  identity = slot->opened_as->identity;
  return true;
}

void RealDisk::refuse_open(int fd, int stat_error, mode_t mode) {
  ::close(fd);
  if (stat_error != 0)
    fail(stat_error);
  else if (S_ISDIR(mode))
    fail(EISDIR);
  else
    fail(0, "Not a regular file");
}

long RealDisk::read(Handle handle, void* buffer, std::size_t count) {
  Slot* slot = reading_slot(handle);
  if (!slot) return -1;
  return read_into(*slot, static_cast<char*>(buffer), count);
}

RealDisk::Slot* RealDisk::reading_slot(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot && slot->writing) {
    fail(EBADF);
    return nullptr;
  }
  return slot;
}

long RealDisk::report_pending(Slot& slot) {
  fail(slot.pending_error);
  slot.pending_error = 0;
  return -1;
}

// The buffered bytes keep the place within a page that they have in the
// file (the end of the buffered bytes and the file position agree modulo the
// page size): the kernel copies page-aligned pieces fastest.
bool RealDisk::fill_behind(Slot& slot, std::size_t want) {
  if (slot.pending_error) return false;
  char* buffer = slot.read_buffer.get();
  if (slot.begin == slot.end) {
    slot.begin = slot.end = slot.kept_from = slot.end % kPageSize;
  } else if (slot.read_ahead - slot.begin < want) {
    // Moved by whole pages, the bytes keep their place within a page, and
    // the reads behind them stay as fast as from the buffer's start.
    const std::size_t to = slot.begin % kPageSize;
    std::memmove(buffer + to, buffer + slot.begin, slot.end - slot.begin);
    slot.end -= slot.begin - to;
    slot.begin = slot.kept_from = to;
  }
  ssize_t got =
      read_from_file(slot, buffer + slot.end, slot.read_ahead - slot.end);
  if (got < 0) slot.pending_error = errno;
  if (got <= 0) return false;
  slot.end += static_cast<std::size_t>(got);
  return true;
}

// A regular file's read falls short of the count only at the file's end:
// where that end is the size the open saw, a second read would only say
// so. A file that grew since its look gives more than that size, and is
// read on until a read says where it ends.
ssize_t RealDisk::read_from_file(Slot& slot, char* out, std::size_t count) {
  if (slot.at_known_end) return 0;
  const ssize_t got = read_retry(slot.fd, out, count);
  if (got < 0) return got;
  if (slot.end_at >= 0) slot.end_at += got;
  if (static_cast<std::size_t>(got) < count && slot.opened_as &&
      slot.end_at == slot.opened_as->st.st_size) {
    slot.at_known_end = true;
  }
  return got;
}

long RealDisk::peek(Handle handle, const std::uint8_t*& data,
                    std::size_t want) {
  Slot* slot = reading_slot(handle);
  if (!slot) return -1;
  want = std::clamp<std::size_t>(want, 1, kMaxPeek);
  while (slot->end - slot->begin < want && fill_behind(*slot, want)) {
  }
  const std::size_t have = slot->end - slot->begin;
  if (have == 0 && slot->pending_error) return report_pending(*slot);
  data = reinterpret_cast<const std::uint8_t*>(slot->read_buffer.get() +
                                               slot->begin);
  return static_cast<long>(have);
}

void RealDisk::read_ahead_widely(Handle handle) {
  Slot* slot = reading_slot(handle);
  if (slot) slot->read_ahead = kReadBufferSize;
}

long RealDisk::seek_past(Slot& slot, std::size_t count) {
  const off_t here =
      slot.end_at >= 0 ? slot.end_at : lseek(slot.fd, 0, SEEK_CUR);
  struct stat st {};
  if (here < 0 || fstat(slot.fd, &st) != 0) return -1;
  // lseek goes past the end without complaint; the file's size says where
  // the bytes stop.
  off_t left = std::max<off_t>(st.st_size - here, 0);
  off_t step =
      std::min<off_t>(left, static_cast<off_t>(std::min<std::size_t>(
                                count, std::numeric_limits<off_t>::max())));
  // At the end of the file the bytes read stay, for a seek back to them
  // (a walk's step over the rest, after the trailer, is mostly such).
  if (step == 0) return 0;
  if (lseek(slot.fd, here + step, SEEK_SET) < 0) return -1;
  slot.at_known_end = false;
  slot.begin = slot.end = slot.kept_from =
      static_cast<std::size_t>((here + step) % kPageSize);
  slot.end_at = here + step;
  return static_cast<long>(step);
}

long RealDisk::skip(Handle handle, std::size_t count) {
  Slot* slot = reading_slot(handle);
  if (!slot) return -1;
  std::size_t passed = std::min(count, slot->end - slot->begin);
  slot->begin += passed;
  // Far skips seek; near ones fill the buffer, which the next reads use.
  if (count - passed >= slot->read_ahead && !slot->pending_error) {
    long sought = seek_past(*slot, count - passed);
    if (sought >= 0) return static_cast<long>(passed) + sought;
  }
  while (passed < count && fill_behind(*slot, 1)) {
    std::size_t take = std::min(count - passed, slot->end - slot->begin);
    slot->begin += take;
    passed += take;
  }
  if (passed == 0 && count != 0 && slot->pending_error)
    return report_pending(*slot);
  return static_cast<long>(passed);
}

int RealDisk::seek(Handle handle, std::uint64_t offset) {
  Slot* slot = reading_slot(handle);
  if (!slot) return -1;
  constexpr auto kFarthest =
      static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > kFarthest - static_cast<std::uint64_t>(slot->origin)) {
    fail(EINVAL);
    return -1;
  }
  const off_t to = slot->origin + static_cast<off_t>(offset);
  if (seek_in_buffer(*slot, to)) return 0;
  if (lseek(slot->fd, to, SEEK_SET) != to) {
    fail(errno);
    return -1;
  }
  // The buffered bytes keep their place within a page, as fill_behind wants.
  slot->begin = slot->end = slot->kept_from =
      static_cast<std::size_t>(to) % kPageSize;
  slot->end_at = to;
  slot->at_known_end = false;
  slot->pending_error = 0;
  return 0;
}

// A walk that looks at a small file again, or at a text it has just read,
// finds the bytes still in the buffer: taking them from there saves an
// lseek and the read of a fresh buffer each time.
bool RealDisk::seek_in_buffer(Slot& slot, off_t to) {
  if (slot.end_at < 0 || to > slot.end_at) return false;
  const auto back = static_cast<std::uint64_t>(slot.end_at - to);
  if (back > slot.end - slot.kept_from) return false;
  slot.begin = slot.end - static_cast<std::size_t>(back);
  // A failed read comes again, if it does, when the reads reach it again.
  slot.pending_error = 0;
  return true;
}

long RealDisk::read_into(Slot& slot, char* out, std::size_t count) {
  std::size_t delivered = 0;
  while (delivered < count) {
    if (slot.begin < slot.end) {
      std::size_t take = std::min(count - delivered, slot.end - slot.begin);
      std::memcpy(out + delivered, slot.read_buffer.get() + slot.begin, take);
      slot.begin += take;
      delivered += take;
      continue;
    }
    if (slot.pending_error) break;
    std::size_t wanted = count - delivered;
    bool direct = wanted >= slot.read_ahead;
    const std::size_t at = slot.end % kPageSize;
    ssize_t got = direct ? read_from_file(slot, out + delivered, wanted)
                         : read_from_file(slot, slot.read_buffer.get() + at,
                                          slot.read_ahead - at);
    if (got < 0) {
      slot.pending_error = errno;
      break;
    }
    if (got == 0) break;
    if (direct) {
      // The buffered bytes are no longer the ones just before the file's
      // position.
      slot.kept_from = slot.end;
      delivered += static_cast<std::size_t>(got);
    } else {
      slot.begin = slot.kept_from = at;
      slot.end = at + static_cast<std::size_t>(got);
    }
  }
  // Bytes already delivered are handed over; the failure comes next time.
  if (delivered == 0 && slot.pending_error) {
    fail(slot.pending_error);
    slot.pending_error = 0;
    return -1;
  }
  return static_cast<long>(delivered);
}
