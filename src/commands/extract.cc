#include "commands/extract.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/ascii_case.h"
#include "commands/command_messages.h"
#include "commands/file_work.h"
#include "commands/source_scan.h"
#include "comments/comment_display.h"
#include "gif/overwrite_guard.h"

namespace {

/// The text file would be the source itself by name without regard to case;
/// as the same file under another name the disk keeps it at the open
/// (output_replace_rule).
bool text_file_is_source(FileWork& rs) {
  if (rs.stdout_dest) return false;
  return equal_ignoring_case(rs.extract_file.name(), rs.source_file.name());
}

/// The extract command's announcement and overwrite guard; false when
/// nothing may be written for this file.
bool announce_text_file(FileWork& rs, bool name_fits, const std::string& name) {
  if (!name_fits) {
    rs.con.eprintf("%s %s: %s\n", kTextFileOpenFailed, name.c_str(),
                   std::strerror(ENAMETOOLONG));
    rs.list_file_problem(name, std::strerror(ENAMETOOLONG));
    rs.mark_failed();
    return false;
  }
  rs.goto_remembered();
  rs.extract_file.pad_to(static_cast<std::size_t>(rs.display_width));
  rs.con.printf(kCreatingFormat, rs.extract_file.c_str());
  rs.store_cursor();
  if (text_file_is_source(rs)) {
    warn_cannot_overwrite(rs.output_guard());
    rs.list_file_problem(rs.extract_file.name(),
                         "is the source itself; not written over");
    return false;
  }
  if (!claim_output_name(rs.output_guard(), rs.source_file.name()))
    return false;
  return true;
}

/// Each comment extension is written into the text file, which is created
/// at the source's first comment.
class ExtractScan : public SourceScan {
 public:
  using SourceScan::SourceScan;
  bool on_gif_header() override {
    std::string name;
    const bool name_fits = derive_extract_name(rs_, name);
    return announce_text_file(rs_, name_fits, name);
  }
  ChainUse on_comment() override {
    extract_comment(rs_.comment_extraction());
    ++comments_;
    return ChainUse::kTaken;
  }

  /// Comment extensions met in the source.
  long comments() const { return comments_; }

 private:
  long comments_ = 0;
};

/// The text file holds the last comment only, the form the create command
/// reads back: a source of several says so on standard error, under -q
/// too, since the others are left out.
void warn_of_comments_left_out(FileWork& rs, long comments) {
  if (comments < 2) return;
  const std::string what = std::to_string(comments) + " comments; " +
                           std::string(rs.extract_file.name()) +
                           " holds the last (--json lists all)";
  // On the screen, on a line of its own below the file's, and the next
  // placed message below it.
  const bool on_screen = rs.con.errors_on_screen();
  if (on_screen) {
    rs.goto_remembered();
    rs.con.print_error("\n");
  }
  rs.report_file_problem(rs.source_file.name(), what);
  if (on_screen) rs.store_cursor();
}

}  // namespace

bool derive_extract_name(FileWork& rs, std::string& name) {
  if (rs.stdout_dest) {
    name = kStandardOutputName;
    return rs.extract_file.assign(name);
  }
  const bool own_name =
      !rs.dfile.empty() && rs.dfile.view().find('*') == std::string_view::npos;
  // A device, FIFO or terminal is written as named, without an extension.
  if (own_name &&
      rs.disk.entry_kind(rs.dest_file.name()) == EntryKind::kOther) {
    name = rs.dest_file.name();
    rs.extract_file.clear();
    return rs.extract_file.assign(name);
  }
  name = rs.ddrive.empty() ? rs.sdrive.view() : rs.ddrive.view();
  name += rs.ddir.empty() ? rs.sdir.view() : rs.ddir.view();
  name += own_name ? rs.dfile.view() : rs.sfile.view();
  name += rs.dext.empty() ? std::string_view(".TXT") : rs.dext.view();
  rs.extract_file.clear();
  return rs.extract_file.assign(name);
}

void extract_comments(FileWork& rs) {
  ExtractScan scan(rs);
  if (!scan_source(rs, scan)) return;
  if (close_text_file(rs.comment_extraction()))
    warn_of_comments_left_out(rs, scan.comments());
}
