#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

/// The reads of a file held in memory, shared by the test disks: a file's
/// bytes and the offset its handle stands at, moved as a real file's would
/// be (never past the end).
namespace memory_reads {

inline long read(const std::string& bytes, std::size_t& offset, void* buffer,
                 std::size_t count) {
  offset = std::min(offset, bytes.size());
  const std::size_t take = std::min(count, bytes.size() - offset);
  std::memcpy(buffer, bytes.data() + offset, take);
  offset += take;
  return static_cast<long>(take);
}

inline long peek(const std::string& bytes, std::size_t offset,
                 const std::uint8_t*& data) {
  offset = std::min(offset, bytes.size());
  data = reinterpret_cast<const std::uint8_t*>(bytes.data() + offset);
  return static_cast<long>(bytes.size() - offset);
}

inline long skip(const std::string& bytes, std::size_t& offset,
                 std::size_t count) {
  offset = std::min(offset, bytes.size());
  const std::size_t take = std::min(count, bytes.size() - offset);
  offset += take;
  return static_cast<long>(take);
}

inline void seek(const std::string& bytes, std::size_t& offset,
                 std::uint64_t to) {
  offset = static_cast<std::size_t>(std::min<std::uint64_t>(to, bytes.size()));
}

}  // namespace memory_reads
