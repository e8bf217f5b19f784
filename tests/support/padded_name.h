#pragma once

#include <cstddef>
#include <string>

#include "support/memory_disk.h"
#include "support/temp_dir.h"

/// Columns a name takes in the program's listings: an 8.3 name with its dot.
inline constexpr std::size_t kNameColumns = 12;

/// A name followed by blanks up to the name columns, as listings line it up.
inline std::string padded(std::string name) {
  if (name.size() < kNameColumns) name.append(kNameColumns - name.size(), ' ');
  return name;
}

/// A name in dir (which ends in "/"), lined up after the directory.
inline std::string padded(const std::string& dir, const std::string& name) {
  return dir + padded(name);
}
/// The same in a folder of the real or the memory disk.
inline std::string padded(const TempDir& dir, const std::string& name) {
  return padded(dir.path(), name);
}
inline std::string padded(const MemoryDir& dir, const std::string& name) {
  return padded(dir.path(), name);
}
