#include "platform/dir_search.h"

#include <algorithm>

#include "base/ascii_case.h"
#include "platform/name_split.h"

namespace {

/// Whether name ends with tail, letters compared without regard to case.
bool ends_with_ignoring_case(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  const std::size_t at = name.size() - tail.size();
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (ascii_upper(name[at + i]) != ascii_upper(tail[i])) return false;
  }
  return true;
}

/// Shell-style match without the ".*" rule; backtracks to the last "*".
bool shell_match(std::string_view pattern, std::string_view name) {
  // The pattern of most runs, "*.gif": a star and a plain tail.
  if (!pattern.empty() && pattern[0] == '*' &&
      !holds_wildcards(pattern.substr(1))) {
    return ends_with_ignoring_case(name, pattern.substr(1));
  }
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                ascii_upper(pattern[p]) == ascii_upper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (shell_match(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.ends_with(".*"))
    return shell_match(pattern.substr(0, pattern.size() - 2), name) &&
           name.find('.') == std::string_view::npos;
  return false;
}

std::vector<std::string> search_directory(std::string_view pattern,
                                          const RegularFileListing& list) {
  const std::string path(pattern);
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  // The file loop joins drive, directory and found name; a drive part with
  // no directory ("C:x*.gif") therefore stays out of the found names.
  const std::size_t drive =
      start == 0 && path.size() >= 2 && path[1] == ':' ? 2 : 0;
  const std::string_view final_part = std::string_view(path).substr(start);
  std::vector<std::string> names;
  list(
      path.substr(0, start),
      [&](std::string_view name) {
        return !name.empty() && name[0] != '.' &&
               name.compare(0, drive, path, 0, drive) == 0 &&
               name.size() - drive <= kNameMax &&
               wildcard_match(final_part, name);
      },
      names);
  std::sort(names.begin(), names.end());
  if (drive) {
    for (std::string& name : names) name.erase(0, drive);
  }
  return names;
}
