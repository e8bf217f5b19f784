#pragma once

#include <string_view>

#include "platform/directories.h"

/// Makes the directories that lead to file_name and are missing, from the
/// top down, as mkdir -p does for the name's directory. False when one
/// cannot be made (disk.last_error() tells why).
bool make_parent_directories(Directories& disk, std::string_view file_name);
