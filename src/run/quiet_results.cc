#include "run/quiet_results.h"

#include <string>

#include "commands/file_work.h"
#include "commands/find.h"
#include "commands/info.h"
#include "comments/info_report.h"
#include "console/escaped_name.h"

namespace {

/// The file's name as a line, escaped so that it stands for that name
/// only; under --print0 its bytes as they are, ended by a zero byte.
void write_name(FileWork& rs) {
  std::string line;
  if (rs.print0) {
    line.assign(rs.source_file.name()).push_back('\0');
    rs.results().print_bytes(line);
    return;
  }
  line = escaped_name(rs.source_file.name());
  line += '\n';
  rs.results().print(line);
}

void find_quietly(FileWork& rs) {
  find_comments(rs);
  if (rs.found_in_file) write_name(rs);
}

void list_info_quietly(FileWork& rs) {
  if (!scan_for_info(rs)) return;
  if (!rs.search_text.empty()) {
    if (!size_text_holds(rs.search_text.view(), rs.screen_width,
                         rs.screen_height))
      return;
    ++rs.file_found;
  }
  write_name(rs);
  // Names for xargs -0 come alone, one after the other.
  if (rs.print0) return;
  rs.results().printf(
      "        %s - %d X %d, %d colors %sinterlaced%s\n", rs.version.c_str(),
      static_cast<int>(rs.screen_width), static_cast<int>(rs.screen_height),
      static_cast<int>(rs.global_colors), !rs.interlaced ? "non" : "",
      rs.comment_flag ? " with Comments" : "");
}

}  // namespace

bool visit_for_quiet_result(FileWork& rs) {
  switch (rs.command) {
    case Command::kFind:
      find_quietly(rs);
      return true;
    case Command::kInfo:
      list_info_quietly(rs);
      return true;
    default:
      return false;
  }
}
