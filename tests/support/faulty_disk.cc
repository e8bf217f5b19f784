#include "support/faulty_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

Handle FaultyDisk::open_read(std::string_view name) {
  injected_ = false;
  if (on_open_read) on_open_read(name);
  return ForwardingDisk::open_read(name);
}

Handle FaultyDisk::create(std::string_view name, Handle mode_of) {
  injected_ = false;
  Handle handle = ForwardingDisk::create(name, mode_of);
  if (handle != -1) created_.insert(handle);
  return handle;
}

Handle FaultyDisk::create_guarded(std::string_view name, Handle mode_of,
                                  const ReplaceRule& rule) {
  injected_ = false;
  Handle handle = ForwardingDisk::create_guarded(name, mode_of, rule);
  if (handle != -1) created_.insert(handle);
  return handle;
}

long FaultyDisk::read(Handle handle, void* buffer, std::size_t count) {
  injected_ = false;
  return ForwardingDisk::read(handle, buffer, count);
}

long FaultyDisk::write(Handle handle, const void* buffer, std::size_t count) {
  injected_ = false;
  if (!created_.count(handle))
    return ForwardingDisk::write(handle, buffer, count);
  // The count goes up before the comparison, so the default of 0 matches no write.
  if (++writes_ == failing_write_) {
    injected_ = true;
    own_disk().fail_writes(handle, ENOSPC);
    return 0;
  }
  // With a limit of 10 and 8 bytes already written, a write of 5 has room for 2: it puts 2,
  // returns 2 and fails the handle. The next one has room for 0, skips the real write and returns
  // 0.
  std::size_t room =
      byte_limit_ == kNoLimit ? count : byte_limit_ - bytes_written_;
  std::size_t take = std::min(room, count);
  long put = take == 0 ? 0 : ForwardingDisk::write(handle, buffer, take);
  if (put > 0) bytes_written_ += static_cast<std::size_t>(put);
  // If the real disk itself wrote less than asked, its own error is left to stand.
  if (put == static_cast<long>(take) && take < count) {
    injected_ = true;
    own_disk().fail_writes(handle, ENOSPC);
  }
  return put;
}

int FaultyDisk::close(Handle handle) {
  injected_ = false;
  // Forgotten whatever the close returns: a later write on this number counts only if a create
  // returns it again.
  created_.erase(handle);
  return ForwardingDisk::close(handle);
}

int FaultyDisk::close_unless_same(Handle handle) {
  injected_ = false;
  created_.erase(handle);
  return ForwardingDisk::close_unless_same(handle);
}

void FaultyDisk::abandon(Handle handle) {
  injected_ = false;
  created_.erase(handle);
  ForwardingDisk::abandon(handle);
}

int FaultyDisk::empty_file(Handle handle) {
  injected_ = false;
  return ForwardingDisk::empty_file(handle);
}

long FaultyDisk::length(Handle handle) {
  injected_ = false;
  return ForwardingDisk::length(handle);
}

std::string FaultyDisk::last_error() const {
  return injected_ ? std::strerror(ENOSPC) : ForwardingDisk::last_error();
}

int FaultyDisk::last_error_number() const {
  return injected_ ? ENOSPC : ForwardingDisk::last_error_number();
}
