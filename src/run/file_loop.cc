#include "run/file_loop.h"

#include "comments/info_report.h"
#include "gif/rewrite.h"
#include "gif/scan.h"
#include "platform/name_split.h"
#include "run/run_state.h"

namespace {

constexpr int kEscape = 27;
/// Width of the longest 8.3 name: display names line up to this.
constexpr int kShortNameWidth = 12;

void visit_file(RunState& rs) {
  switch (rs.commfunc) {
    case kCreate:
      write_newgif(rs);
      break;
    case kInfo:
      display_info(rs);
      break;
    default:
      extract_comments(rs);
      break;
  }
}

/// Makes source_file the display name of the found file; false when the
/// joined path does not fit.
bool make_display_name(RunState& rs) {
  rs.source_file.assign(rs.sdrive.view());
  rs.source_file.append(rs.sdir.view());
  rs.namelen =
      static_cast<std::int16_t>(rs.source_file.size() + kShortNameWidth);
  if (!rs.source_file.append(rs.ffblk.ff_name.view())) {
    rs.con.eprintf("Name too long: %s%s\n", rs.source_file.c_str(),
                   rs.ffblk.ff_name.c_str());
    rs.err_flag = 1;
    return false;
  }
  rs.sflags = static_cast<std::int16_t>(
      fnsplit(rs.source_file.view(), rs.sdrive, rs.sdir, rs.sfile, rs.sext));
  rs.source_file.pad_to(static_cast<std::size_t>(rs.namelen));
  return true;
}

/// Takes one waiting key, if any; Esc ends the run.
void check_for_escape(RunState& rs) {
  if (rs.con.bioskey(1) == 0) return;
  if ((rs.con.bioskey(0) & 0xFF) != kEscape) return;
  rs.goto_remembered();
  rs.con.print(" \nInterrupted by user.\n");
  rs.done = 1;
}

}  // namespace

void do_files(RunState& rs) {
  rs.done = static_cast<std::int16_t>(
      rs.disk.findfirst(rs.source_file.view(), rs.ffblk) != 0);
  if (rs.done) rs.con.print("No files found.\n");
  while (rs.done == 0) {
    ++rs.filecount;
    if (make_display_name(rs)) visit_file(rs);
    rs.done = static_cast<std::int16_t>(rs.disk.findnext(rs.ffblk) != 0);
    check_for_escape(rs);
  }
}
