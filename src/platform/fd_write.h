#pragma once

#include <cstddef>
#include <string_view>

/// Writes all count bytes of data to fd, going on after partial writes and
/// after a signal interrupts write(2); returns the bytes written. When fewer
/// than count were written, errno tells why (ENOSPC when write(2) wrote
/// nothing without an error).
std::size_t write_all(int fd, const char* data, std::size_t count);

/// The same for a text; true when every byte was written.
inline bool write_all(int fd, std::string_view bytes) {
  return write_all(fd, bytes.data(), bytes.size()) == bytes.size();
}
