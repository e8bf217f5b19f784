#include "support/memory_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
  const std::string& bytes = *file->contents;
  const std::size_t offset = std::min(file->offset, bytes.size());
  const std::size_t take = std::min(count, bytes.size() - offset);
  std::memcpy(buffer, bytes.data() + offset, take);
  file->offset = offset + take;
  return static_cast<long>(take);
}

long MemoryReader::peek(Handle handle, const std::uint8_t*& data,
                        std::size_t /*want*/) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  const std::string& bytes = *file->contents;
  const std::size_t offset = std::min(file->offset, bytes.size());
  data = reinterpret_cast<const std::uint8_t*>(bytes.data() + offset);
  return static_cast<long>(bytes.size() - offset);
}

long MemoryReader::skip(Handle handle, std::size_t count) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  const std::size_t size = file->contents->size();
  const std::size_t offset = std::min(file->offset, size);
  const std::size_t take = std::min(count, size - offset);
  file->offset = offset + take;
  return static_cast<long>(take);
}

int MemoryReader::seek(Handle handle, std::uint64_t offset) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  file->offset = static_cast<std::size_t>(
      std::min<std::uint64_t>(offset, file->contents->size()));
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
