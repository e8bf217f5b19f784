#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// True when name matches pattern: "*" stands for any run of characters, "?"
/// for any one character, letters compare without regard to ASCII case, and a
/// pattern ending in ".*" also matches names without that extension, so "*.*"
/// matches every name.
bool wildcard_match(std::string_view pattern, std::string_view name);

/// Which names of a directory a listing is to look at further.
using NameFilter = std::function<bool(std::string_view name)>;

/// What a disk supplies to the directory search: appends to names, in any
/// order, the names in directory that wanted accepts and that are regular
/// files (symbolic links followed); nothing when the directory cannot be
/// read. directory is the pattern's directory part with "/" separators and
/// its final "/" ("" for the current directory).
using RegularFileListing =
    std::function<void(const std::string& directory, const NameFilter& wanted,
                       std::vector<std::string>& names)>;

/// The directory search of every disk: the names of the regular files whose
/// names the final part of pattern matches (wildcard_match; "/" separates
/// directories, a backslash is a byte of a name), sorted by byte order, leaving
/// out names that begin with "." and names too long for a file name (kNameMax).
/// A drive part with no directory ("C:x*.gif") is part of the names looked for
/// in the current directory, and stays out of the names given.
std::vector<std::string> search_directory(std::string_view pattern,
                                          const RegularFileListing& list);
