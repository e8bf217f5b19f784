#include "platform/name_split.h"

#include <algorithm>

namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

/// The path without its leading blanks.
std::string_view skip_blanks(std::string_view path) {
  std::size_t first = path.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{}
                                         : path.substr(first);
}

/// Length of the drive part ("C:") at the front of a path, 0 when none.
std::size_t drive_length(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

/// Offset just past the last separator, 0 when there is none.
std::size_t final_component_start(std::string_view path) {
  auto last = std::find_if(path.rbegin(), path.rend(), is_separator);
  return static_cast<std::size_t>(path.rend() - last);
}


/// Puts text into field; a text that does not fit leaves the field empty and
/// clears fits.
template <std::size_t N>
void fill(FixedText<N>& field, std::string_view text, bool& fits) {
  if (!field.assign(text)) {
    field.clear();
    fits = false;
  }
}

}  // namespace

SplitName split_name(std::string_view path) {
  path = skip_blanks(path);
  std::string_view drive_part = path.substr(0, drive_length(path));
  std::string_view rest = path.substr(drive_part.size());
  std::size_t split = final_component_start(rest);
  std::string_view dir_part = rest.substr(0, split);
  std::string_view last = rest.substr(split);
  if (last == "." || last == "..") {
    dir_part = rest;
    last = {};
  }
  std::size_t dot = last.rfind('.');
  std::string_view name_part = last.substr(0, dot);
  std::string_view ext_part =
      dot == std::string_view::npos ? std::string_view{} : last.substr(dot);

  SplitName parts;
  fill(parts.drive, drive_part, parts.fits);
  fill(parts.directory, dir_part, parts.fits);
  fill(parts.name, name_part, parts.fits);
  fill(parts.extension, ext_part, parts.fits);
  parts.has_wildcards = holds_wildcards(last);
  return parts;
}

SplitName split_entry_name(std::string_view entry) {
  const std::size_t dot = entry.rfind('.');
  SplitName parts;
  fill(parts.name, entry.substr(0, dot), parts.fits);
  if (dot != std::string_view::npos) {
    fill(parts.extension, entry.substr(dot), parts.fits);
  }
  parts.has_wildcards = holds_wildcards(entry);
  return parts;
}

SplitName split_listed_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  SplitName parts = split_entry_name(path.substr(start));
  fill(parts.directory, path.substr(0, start), parts.fits);
  return parts;
}

bool holds_wildcards(std::string_view text) {
  // A plain loop: find_first_of looks each byte up in the set by memchr.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c == '*' || c == '?'; });
}

std::size_t final_component_length(std::string_view path) {
  path = skip_blanks(path);
  path.remove_prefix(drive_length(path));
  return path.size() - final_component_start(path);
}

std::string fs_path(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}
