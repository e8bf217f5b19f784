#pragma once

#include <string_view>

/// Writes all of bytes to fd, going on after partial writes and EINTR.
/// Returns false on any other failure, with the rest of the bytes dropped.
bool write_all(int fd, std::string_view bytes);
