#pragma once

#include <cstddef>
#include <string>

/// Bytes that differ from one position to the next, so a lost, repeated or
/// reordered piece shows.
inline std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}
