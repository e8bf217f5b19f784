#pragma once

#include <string>
#include <string_view>
#include <vector>

/// True when name matches pattern: "*" stands for any run of characters, "?"
/// for any one character, letters compare without regard to ASCII case, and a
/// pattern ending in ".*" also matches names without that extension, so "*.*"
/// matches every name.
bool wildcard_match(std::string_view pattern, std::string_view name);

/// The names of the regular files (symbolic links followed) in directory that
/// match pattern, leaving out names that begin with ".", sorted by byte order.
/// Empty when the directory cannot be read.
std::vector<std::string> matching_files(const std::string& directory,
                                        std::string_view pattern);

/// The directories directly in directory, symbolic links and names that
/// begin with "." left out, sorted by byte order, into names; false (with
/// errno set) when the directory cannot be read.
bool directories_in(const std::string& directory,
                    std::vector<std::string>& names);
