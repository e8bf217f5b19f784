#include "run/file_loop.h"

#include <string>
#include <string_view>
#include <vector>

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

/// The source name as typed: source_file without the ".GIF" that the
/// parser appends to a name typed without an extension.
std::string_view typed_source(const RunState& rs) {
  std::string_view name = rs.source_file.view();
  if ((rs.sflags & kExtension) == 0 && name.ends_with(kDefaultExtension)) {
    name.remove_suffix(kDefaultExtension.size());
  }
  return name;
}

/// A name that is a file exactly as typed means that file alone, whatever
/// wildcards, case or backslashes it holds.
bool names_one_file(const RunState& rs) {
  const std::string_view typed = typed_source(rs);
  return !typed.empty() && rs.disk.entry_kind(typed) == EntryKind::kRegular;
}

/// Makes source_file the display name of the file named exactly.
void make_exact_display_name(RunState& rs) {
  const std::string name(typed_source(rs));
  rs.namelen = static_cast<std::int16_t>(rs.sdrive.size() + rs.sdir.size() +
                                         kShortNameWidth);
  rs.source_file.assign(name);
  rs.sflags = static_cast<std::int16_t>(
      fnsplit(rs.source_file.view(), rs.sdrive, rs.sdir, rs.sfile, rs.sext));
  rs.source_file.pad_to(static_cast<std::size_t>(rs.namelen));
}

/// A name without wildcards that matches more than one file without regard
/// to case is reported with the files it matches, and nothing is done.
bool is_ambiguous(RunState& rs) {
  if ((rs.sflags & kWildcards) != 0) return false;
  std::vector<std::string> matches;
  const std::string dir =
      std::string(rs.sdrive.view()) + std::string(rs.sdir.view());
  for (int found = rs.disk.findfirst(rs.source_file.view(), rs.ffblk);
       found == 0; found = rs.disk.findnext(rs.ffblk)) {
    matches.push_back(dir + std::string(rs.ffblk.ff_name.view()));
  }
  if (matches.size() < 2) return false;
  std::string listed;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) listed += i + 1 == matches.size() ? " and " : ", ";
    listed.append("\"").append(matches[i]).append("\"");
  }
  rs.con.eprintf(
      "picnote: \"%s\" is ambiguous: without regard to case it matches %s; "
      "type the name exactly as the file has it\n",
      rs.source_file.c_str(), listed.c_str());
  // The closing message of find and info goes below the list, not over it.
  rs.store_cursor();
  rs.err_flag = 1;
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

/// The one file that the source names exactly, visited as the only match
/// of a search would be.
void visit_named_file(RunState& rs) {
  rs.done = 0;
  ++rs.filecount;
  make_exact_display_name(rs);
  visit_file(rs);
  rs.done = 1;
  check_for_escape(rs);
}

/// Standard input is one file, whatever its name would match.
void visit_standard_input(RunState& rs) {
  rs.done = 0;
  ++rs.filecount;
  rs.namelen = kShortNameWidth;
  rs.source_file.pad_to(static_cast<std::size_t>(rs.namelen));
  visit_file(rs);
  rs.done = 1;
}

}  // namespace

void do_files(RunState& rs) {
  if (rs.stdin_source != 0) {
    visit_standard_input(rs);
    return;
  }
  if (names_one_file(rs)) {
    visit_named_file(rs);
    return;
  }
  if (is_ambiguous(rs)) return;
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
