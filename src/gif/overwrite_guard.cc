#include "gif/overwrite_guard.h"

#include <cstddef>
#include <string_view>

#include "base/ascii_case.h"
#include "run/run_state.h"

namespace {

constexpr std::string_view kSignature = "GIF";

bool has_wildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

/// The destination as typed names one file: no wildcard in its final
/// component and, for the extract command, a name part of its own (without
/// one the text file is named after each source).
bool named_without_wildcard(const RunState& rs) {
  if (rs.commfunc == kExtract && rs.dfile.empty()) return false;
  return !has_wildcards(rs.dfile.view()) && !has_wildcards(rs.dext.view());
}

/// True when the file name opens and begins with "GIF" in any case.
bool is_gif_file(RunState& rs, std::string_view name) {
  const Handle handle = rs.disk.open_read(name);
  if (handle == -1) return false;
  char signature[kSignature.size()] = {};
  std::size_t got = 0;
  while (got < kSignature.size()) {
    const long part =
        rs.disk.read(handle, signature + got, kSignature.size() - got);
    if (part <= 0) break;
    got += static_cast<std::size_t>(part);
  }
  rs.disk.close(handle);
  return equal_ignoring_case(std::string_view(signature, got), kSignature);
}

}  // namespace

bool keeps_existing_gif(RunState& rs) {
  if (rs.overwrite != 0 || rs.in_place != 0 || rs.stdout_dest != 0 ||
      rs.output_name().empty()) {
    return false;
  }
  return named_without_wildcard(rs) && is_gif_file(rs, rs.output_name().name());
}

void warn_cannot_overwrite(RunState& rs) {
  rs.con.printf(" \nWARNING - Cannot overwrite %s", rs.output_name().c_str());
  rs.store_cursor();
  rs.warn_flag = 1;
}

void warn_kept_gif(RunState& rs) {
  warn_cannot_overwrite(rs);
  const std::string_view name = rs.output_name().name();
  // On a line of its own, and kept on the screen: the next placed message
  // starts after it rather than on top of it.
  rs.con.eprintf(
      "\npicnote: %.*s is a GIF file and was kept; --overwrite replaces it, "
      "and wildcard patterns must be quoted ('*.gif') so that the shell "
      "does not expand them\n",
      static_cast<int>(name.size()), name.data());
  rs.store_cursor();
}
