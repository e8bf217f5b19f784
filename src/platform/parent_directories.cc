#include "platform/parent_directories.h"

#include <cstddef>

namespace {

/// Only "/" separates directories here: the names are the file system's
/// (a backslash in a directory's name is a byte of that name).
bool is_separator(char c) {
  return c == '/';
}

}  // namespace

bool make_parent_directories(Directories& disk, std::string_view file_name) {
  std::size_t end = file_name.size();
  while (end > 0 && !is_separator(file_name[end - 1])) --end;
  while (end > 1 && is_separator(file_name[end - 1])) --end;
  if (end == 0 ||
      disk.entry_kind(file_name.substr(0, end)) == EntryKind::kDirectory) {
    return true;
  }
  // The first separator after position 0, so that "/top" is never made.
  for (std::size_t at = 1; at <= end; ++at) {
    if (at < end && !is_separator(file_name[at])) continue;
    if (is_separator(file_name[at - 1])) continue;
    if (disk.make_directory(file_name.substr(0, at)) != 0) return false;
  }
  return true;
}
