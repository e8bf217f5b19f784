#include "support/memory_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/memory_reads.h"

namespace {

/// Handles start above the numbers of the standard streams, as RealDisk's.
constexpr Handle kFirstHandle = 5;

}  // namespace

std::string MemoryReader::write(std::string_view name, std::string_view bytes) {
  files_[std::string(name)] = std::make_shared<const std::string>(bytes);
  return std::string(name);
}

std::string MemoryReader::read(std::string_view name) const {
  const auto found = files_.find(name);
  return found == files_.end() ? "<missing>" : *found->second;
}

int MemoryReader::fail(int code) {
  last_errno_ = code;
  return -1;
}

MemoryReader::OpenFile* MemoryReader::open_file(Handle handle) {
  const auto found = open_.find(handle);
  if (found == open_.end()) {
    fail(EBADF);
    return nullptr;
  }
  return &found->second;
}

Handle MemoryReader::take_handle(Contents contents) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    const auto handle = static_cast<Handle>(kFirstHandle + i);
    if (open_.emplace(handle, OpenFile{contents, 0}).second) return handle;
  }
  return static_cast<Handle>(fail(EMFILE));
}

Handle MemoryReader::open_read(std::string_view name) {
  const auto found = files_.find(name);
  if (found == files_.end()) return static_cast<Handle>(fail(ENOENT));
  return take_handle(found->second);
}

Handle MemoryReader::open_standard_input() {
  return take_handle(std::make_shared<const std::string>(stdin_bytes_));
}

Handle MemoryReader::open_standard_input_to_reread() {
  return open_standard_input();
}

long MemoryReader::read(Handle handle, void* buffer, std::size_t count) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  return memory_reads::read(*file->contents, file->offset, buffer, count);
}

long MemoryReader::peek(Handle handle, const std::uint8_t*& data,
                        std::size_t /*want*/) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  return memory_reads::peek(*file->contents, file->offset, data);
}

long MemoryReader::skip(Handle handle, std::size_t count) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  return memory_reads::skip(*file->contents, file->offset, count);
}

int MemoryReader::seek(Handle handle, std::uint64_t offset) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  memory_reads::seek(*file->contents, file->offset, offset);
  return 0;
}

long MemoryReader::length(Handle handle) {
  OpenFile* file = open_file(handle);
  return file ? static_cast<long>(file->contents->size()) : -1;
}

int MemoryReader::close(Handle handle) {
  return open_.erase(handle) == 1 ? 0 : fail(EBADF);
}

std::string MemoryReader::last_error() const {
  return std::strerror(last_errno_);
}
