#include "platform/real_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/dir_search.h"
#include "platform/name_split.h"
#include "platform/signal_cleanup.h"
#include "run/ascii_case.h"

namespace {

/// Handles start above the numbers of the standard streams.
constexpr Handle kFirstHandle = 5;

/// DOS attribute bits of a found file.
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kArchive = 0x20;

/// read(2) that retries when a signal interrupts it.
ssize_t read_retry(int fd, char* out, std::size_t count) {
  ssize_t got;
  do {
    got = ::read(fd, out, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

/// Writes all count bytes unless write(2) fails; returns the bytes written.
/// errno tells why when fewer than count were written.
std::size_t write_all(int fd, const char* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(fd, data + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  return done;
}

/// Writes the two pieces in order with as few gathering writes as it takes;
/// returns the bytes written, errno telling why when fewer than all.
std::size_t writev_all(int fd, const char* first, std::size_t first_size,
                       const char* second, std::size_t second_size) {
  iovec pieces[2] = {{const_cast<char*>(first), first_size},
                     {const_cast<char*>(second), second_size}};
  iovec* next = pieces;
  int left = 2;
  std::size_t done = 0;
  while (left > 0) {
    if (next->iov_len == 0) {
      ++next;
      --left;
      continue;
    }
    ssize_t put = ::writev(fd, next, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(put);
    for (auto n = static_cast<std::size_t>(put); n > 0;) {
      std::size_t step = std::min(n, next->iov_len);
      next->iov_base = static_cast<char*>(next->iov_base) + step;
      next->iov_len -= step;
      n -= step;
      if (next->iov_len == 0 && left > 1) {
        ++next;
        --left;
      }
    }
  }
  return done;
}

/// Index just past the last separator of a path as the file system sees it.
std::size_t final_start(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

/// The one entry of directory whose name equals wanted without regard to
/// case; empty when there is none or more than one.
std::string only_case_blind_match(const std::string& directory,
                                  std::string_view wanted) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return {};
  std::string found;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (equal_ignoring_case(name, wanted) && ++count == 1) found = name;
  }
  closedir(dir);
  return count == 1 ? found : std::string{};
}

/// Fills the descriptive fields of record from a stat of the file.
void describe(const struct stat& st, FindRecord& record) {
  constexpr auto kMaxSize = std::numeric_limits<std::int32_t>::max();
  record.ff_fsize = static_cast<std::int32_t>(
      std::min<off_t>(st.st_size, static_cast<off_t>(kMaxSize)));
  record.ff_attrib = kArchive | ((st.st_mode & S_IWUSR) ? 0 : kReadOnly);
  std::tm t{};
  record.ff_ftime = record.ff_fdate = 0;
  if (!localtime_r(&st.st_mtime, &t) || t.tm_year < 80) return;
  record.ff_ftime = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 |
                                               t.tm_sec / 2);
  record.ff_fdate = static_cast<std::uint16_t>(
      (std::min(t.tm_year - 80, 127)) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

void clear_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

RealDisk::RealDisk() = default;

RealDisk::~RealDisk() {
  for (std::size_t i = 0; i < kSlots; ++i)
    if (slots_[i].fd >= 0) close(static_cast<Handle>(kFirstHandle + i));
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

Handle RealDisk::take_slot(int fd, bool writing) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (slot.fd >= 0) continue;
    slot.fd = fd;
    slot.writing = writing;
    slot.begin = slot.end = 0;
    slot.pending_error = 0;
    std::unique_ptr<char[]>& buffer =
        writing ? slot.write_buffer : slot.read_buffer;
    if (!buffer)
      buffer.reset(new char[writing ? kWriteBufferSize : kReadBufferSize]);
    return static_cast<Handle>(kFirstHandle + i);
  }
  ::close(fd);
  fail(EMFILE);
  return -1;
}

const char* RealDisk::system_name(std::string_view name) {
  name_buffer_.assign(name);
  std::replace(name_buffer_.begin(), name_buffer_.end(), '\\', '/');
  return name_buffer_.c_str();
}

Handle RealDisk::open_read(std::string_view name) {
  if (!has_free_slot()) return -1;
  // Non-blocking, so that a FIFO or a device cannot hold up the open; only
  // regular files are kept.
  int fd =
      ::open(system_name(name), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    fail(errno);
    return -1;
  }
  struct stat st {};
  bool stat_failed = fstat(fd, &st) != 0;
  if (stat_failed || !S_ISREG(st.st_mode)) {
    refuse_open(fd, stat_failed ? errno : 0, st.st_mode);
    return -1;
  }
  // O_NONBLOCK has no effect on a regular file, so it may stay set.
  return take_slot(fd, false);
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

Handle RealDisk::create(std::string_view name) {
  if (!has_free_slot()) return -1;
  std::string path = fs_path(name);
  // Non-blocking, so that a FIFO without a reader fails instead of waiting.
  int fd = ::open(path.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    fail(errno);
    return -1;
  }
  clear_nonblocking(fd);
  Handle handle = take_slot(fd, true);
  if (handle == -1) return -1;
  // Only a regular file is the run's to remove when it is ended midway; a
  // device named as the destination (/dev/null) must never be unlinked.
  // Through a symbolic link the file being written is the link's target.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char* target = realpath(path.c_str(), nullptr);
    slots_[handle - kFirstHandle].path = target ? target : path;
    std::free(target);
  }
  register_partial_file();
  return handle;
}

void RealDisk::register_partial_file() {
  for (const Slot& slot : slots_) {
    if (slot.fd >= 0 && slot.writing && !slot.path.empty()) {
      cleanup_set_partial_file(slot.path.c_str());
      return;
    }
  }
  cleanup_set_partial_file(nullptr);
}

long RealDisk::read(Handle handle, void* buffer, std::size_t count) {
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (slot->writing) {
    fail(EBADF);
    return -1;
  }
  return read_into(*slot, static_cast<char*>(buffer), count);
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
    bool direct = wanted >= kReadBufferSize;
    ssize_t got =
        direct ? read_retry(slot.fd, out + delivered, wanted)
               : read_retry(slot.fd, slot.read_buffer.get(), kReadBufferSize);
    if (got < 0) {
      slot.pending_error = errno;
      break;
    }
    if (got == 0) break;
    if (direct) {
      delivered += static_cast<std::size_t>(got);
    } else {
      slot.begin = 0;
      slot.end = static_cast<std::size_t>(got);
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

bool RealDisk::flush(Slot& slot) {
  if (slot.pending_error) return false;
  std::size_t pending = slot.end;
  std::size_t put = write_all(slot.fd, slot.write_buffer.get(), pending);
  slot.end = 0;
  if (put == pending) return true;
  slot.pending_error = errno;
  slot.begin = put;  // what reached the file, for the caller's count
  return false;
}

long RealDisk::write(Handle handle, const void* buffer, std::size_t count) {
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (!slot->writing) {
    fail(EBADF);
    return -1;
  }
  const char* data = static_cast<const char*>(buffer);
  if (slot->pending_error) {
    fail(slot->pending_error);
    return 0;
  }
  if (count < kLargeWrite) return write_small(*slot, data, count);
  return write_large(*slot, data, count);
}

long RealDisk::write_large(Slot& slot, const char* data, std::size_t count) {
  // What the buffer holds and the head of the piece go out in one gathering
  // write that ends on a multiple of the buffer size: no copy of the piece,
  // and the file grows in whole buffers, which the page cache takes fastest.
  std::size_t pending = slot.end;
  std::size_t total = pending + count;
  std::size_t direct = total - total % kWriteBufferSize;
  if (direct == 0) return write_small(slot, data, count);
  std::size_t head = direct - pending;
  std::size_t put =
      writev_all(slot.fd, slot.write_buffer.get(), pending, data, head);
  slot.end = 0;
  if (put < direct) {
    slot.pending_error = errno;
    fail(errno);
    return static_cast<long>(put > pending ? put - pending : 0);
  }
  std::memcpy(slot.write_buffer.get(), data + head, count - head);
  slot.end = count - head;
  return static_cast<long>(count);
}

long RealDisk::write_small(Slot& slot, const char* data, std::size_t count) {
  std::size_t room = kWriteBufferSize - slot.end;
  std::size_t first = std::min(room, count);
  std::memcpy(slot.write_buffer.get() + slot.end, data, first);
  slot.end += first;
  if (first == count) return static_cast<long>(count);
  std::size_t earlier = kWriteBufferSize - first;
  if (!flush(slot)) {
    fail(slot.pending_error);
    // Only the bytes of this call that reached the file count as written.
    return static_cast<long>(slot.begin > earlier ? slot.begin - earlier : 0);
  }
  std::memcpy(slot.write_buffer.get(), data + first, count - first);
  slot.end = count - first;
  return static_cast<long>(count);
}

int RealDisk::close(Handle handle) {
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  int result = 0;
  if (slot->writing && !flush(*slot)) {
    fail(slot->pending_error);
    result = -1;
  }
  if (::close(slot->fd) != 0 && result == 0) {
    fail(errno);
    result = -1;
  }
  bool was_writing = slot->writing;
  slot->fd = -1;
  slot->writing = false;
  slot->path.clear();
  slot->begin = slot->end = 0;
  slot->pending_error = 0;
  if (was_writing) register_partial_file();
  return result;
}

int RealDisk::empty_file(Handle handle) {
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (!slot->writing) {
    fail(EBADF);
    return -1;
  }
  struct stat st {};
  if (fstat(slot->fd, &st) != 0) {
    fail(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    if (flush(*slot)) return 0;
    fail(slot->pending_error);
    return -1;
  }
  // Bytes still in the buffer belong to the old contents and are dropped.
  slot->end = 0;
  if (slot->pending_error) {
    fail(slot->pending_error);
    return -1;
  }
  if (ftruncate(slot->fd, 0) != 0 || lseek(slot->fd, 0, SEEK_SET) != 0) {
    fail(errno);
    return -1;
  }
  return 0;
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
  struct stat sa, sb;
  if (stat(fs_path(a).c_str(), &sa) != 0) return false;
  if (stat(fs_path(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string RealDisk::resolve_case(std::string_view name) {
  std::string path = fs_path(name);
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) == 0) return std::string(name);
  std::size_t start = final_start(path);
  std::string directory = start == 0 ? "." : path.substr(0, start);
  std::string found = only_case_blind_match(directory, path.substr(start));
  if (found.empty()) return std::string(name);
  return std::string(name.substr(0, start)) + found;
}

int RealDisk::findfirst(std::string_view pattern, FindRecord& record) {
  std::string path = fs_path(pattern);
  std::size_t start = final_start(path);
  // The file loop joins drive, directory and found name; a drive part with
  // no directory ("C:x*.gif") therefore stays out of the found names.
  std::size_t drive = start == 0 && path.size() >= 2 && path[1] == ':' ? 2 : 0;
  record.ff_reserved_dir = path.substr(0, start + drive);
  std::string directory = start == 0 ? "." : path.substr(0, start);
  record.ff_reserved_matches =
      matching_files(directory, std::string_view(path).substr(start));
  if (drive) {
    std::vector<std::string>& names = record.ff_reserved_matches;
    std::erase_if(names, [&](const std::string& name) {
      return name.compare(0, drive, path, 0, drive) != 0;
    });
    for (std::string& name : names) name.erase(0, drive);
  }
  record.ff_reserved_next = 0;
  return findnext(record);
}

int RealDisk::findnext(FindRecord& record) {
  while (record.ff_reserved_next < record.ff_reserved_matches.size()) {
    const std::string& name =
        record.ff_reserved_matches[record.ff_reserved_next++];
    if (!record.ff_name.assign(name)) continue;
    struct stat st {};
    name_buffer_.assign(record.ff_reserved_dir).append(name);
    if (stat(name_buffer_.c_str(), &st) == 0)
      describe(st, record);
    else
      record.ff_fsize = 0;
    return 0;
  }
  record.ff_name.clear();
  return 1;
}
