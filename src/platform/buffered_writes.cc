// RealDisk's writing: write through each slot's buffer, and empty_file.

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/fd_write.h"
#include "platform/real_disk.h"
#include "platform/real_disk_helpers.h"

using namespace real_disk_detail;

namespace {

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

}  // namespace

bool RealDisk::flush(Slot& slot) {
  if (slot.pending_error) return false;
  std::size_t pending = slot.end;
  std::size_t put = write_all(slot.fd, slot.write_buffer.get(), pending);
  slot.end = 0;
  if (put == pending) return true;
  slot.pending_error = errno;
  slot.begin = put;  // what reached the file, for the caller's count
  discard(slot);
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
  slot->written_as.reset();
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
    discard(slot);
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

int RealDisk::empty_file(Handle handle) {
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (!slot->writing) {
    fail(EBADF);
    return -1;
  }
  slot->written_as.reset();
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
