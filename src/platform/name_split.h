#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/fixed_text.h"

/// Longest path the name slots hold, in bytes (the file system's PATH_MAX - 1).
constexpr std::size_t kPathMax = 4095;
/// Longest final path component, in bytes (the file system's NAME_MAX).
constexpr std::size_t kNameMax = 255;

using PathText = FixedText<kPathMax + 1>;
using DriveText = FixedText<3>;
using NameText = FixedText<kNameMax + 1>;

/// Flag bits of fnsplit's result.
enum SplitFlag : int {
  kWildcards = 1,
  kExtension = 2,
  kFilename = 4,
  kDirectory = 8,
  kDrive = 16,
};

/// Splits a path into drive ("C:"), directory (up to and including the last
/// "/" or "\"), name and extension (the last dot of the final component and
/// what follows). Leading blanks are skipped. A final component of "." or ".."
/// belongs to the directory. Returns the SplitFlag bits; a part that does not
/// fit its field is left empty and the result is -1 (callers refuse such
/// names before splitting them).
int fnsplit(std::string_view path, DriveText& drive, PathText& dir,
            NameText& name, NameText& ext);

/// Length of the final component of a path (what follows the last separator
/// and any drive part), for the length checks made before a name is split.
std::size_t final_component_length(std::string_view path);

/// The name as the file system is to see it: every "\" becomes "/".
std::string fs_path(std::string_view name);
