#pragma once

#include <string>
#include <vector>

#include "platform/dir_search.h"
#include "platform/disk.h"

/// The real disk's listing for search_directory: appends to names the
/// entries of directory ("" for the current one) that wanted accepts and
/// that are regular files (or, as links says, symbolic links to them);
/// nothing when the directory cannot be read.
void regular_files_in(const std::string& directory, const NameFilter& wanted,
                      Links links, std::vector<std::string>& names);

/// The directories directly in directory (and, as links says, symbolic
/// links to directories), names that begin with "." left out, sorted by
/// byte order, into names; false (with errno set) when the directory cannot
/// be read.
bool directories_in(const std::string& directory, Links links,
                    std::vector<std::string>& names);
