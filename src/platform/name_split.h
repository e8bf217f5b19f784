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

/// A path in its parts, as split_name gives them.
struct SplitName {
  DriveText drive;     ///< The drive part ("C:"), or empty.
  PathText directory;  ///< Up to and including the last "/" or "\".
  NameText name;       ///< The final component up to its last dot.
  NameText extension;  ///< That last dot and what follows it.
  /// The final component holds a wildcard ("*" or "?").
  bool has_wildcards = false;
  /// Every part fitted its field; a part that did not is left empty.
  bool fits = true;
};

/// The fields that keep the parts of one of the run's names (the s..., d...
/// or t... ones of FileWork).
struct NamePartFields {
  DriveText& drive;
  PathText& directory;
  NameText& name;
  NameText& extension;
  /// Puts the parts of a split name into the fields.
  void keep(const SplitName& parts) const {
    drive = parts.drive;
    directory = parts.directory;
    name = parts.name;
    extension = parts.extension;
  }
};

/// Splits a path into drive, directory, name and extension. Leading blanks
/// are skipped. A final component of "." or ".." belongs to the directory.
/// Callers refuse names too long for the parts before splitting them.
SplitName split_name(std::string_view path);

/// The name and extension parts of one entry of a directory, as found
/// there: split at its last dot only, never at a backslash, a colon or a
/// blank, which are bytes of the name. The drive and directory stay empty.
SplitName split_entry_name(std::string_view entry);

/// The parts of a path read from a list (--files-from), each of whose
/// entries is bytes as a directory holds them: the directory up to and
/// including the last "/", the final component split as split_entry_name
/// splits it. No drive, and a backslash is no separator.
SplitName split_listed_path(std::string_view path);

/// Whether text holds a wildcard ("*" or "?").
bool holds_wildcards(std::string_view text);

/// Length of the final component of a path (what follows the last separator
/// and any drive part), for the length checks made before a name is split.
std::size_t final_component_length(std::string_view path);

/// The name with every "\" turned into "/", as a typed name is taken when
/// it is not there as typed (typed_name_on_disk).
std::string fs_path(std::string_view name);
