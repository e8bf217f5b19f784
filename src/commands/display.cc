#include "commands/display.h"

#include <string>

#include "commands/extract.h"
#include "commands/file_work.h"
#include "commands/source_scan.h"
#include "comments/comment_display.h"

namespace {

/// True when the source can name more than one file: a pattern, a walk of
/// the tree, or a list of names.
bool may_visit_several_files(const FileWork& rs) {
  return rs.source_has_wildcards || rs.recursive || !rs.files_from.empty();
}

/// In a plain stream the comments of one file would follow those of the
/// file before: a line "==> NAME <==" (the heading of head and tail, with
/// the file's name as the other listings show it) goes before each file's
/// first comment. As head and grep do, a run of one named file has none.
void name_file_in_plain_stream(FileWork& rs) {
  if (!rs.con.plain() || !may_visit_several_files(rs)) return;
  std::string heading = "==> ";
  heading.append(rs.source_file.name()).append(" <==\n");
  rs.results().print(heading);
}

/// Each comment is shown, until a key at the pager ends this file's
/// comments or the display of every file: the comments after it are passed
/// by, and after the second the walk ends.
class DisplayScan : public SourceScan {
 public:
  using SourceScan::SourceScan;
  bool on_gif_header() override {
    // extract_file is named as the extract command names it: the output
    // name (FileWork::output_name) of this file.
    std::string name;
    derive_extract_name(rs_, name);
    return true;
  }
  ChainUse on_comment() override {
    if (rs_.pager_stop != PagerStop::kNone) return ChainUse::kDrop;
    if (!named_) name_file_in_plain_stream(rs_);
    named_ = true;
    show_comment(rs_.comment_showing());
    return ChainUse::kTaken;
  }
  bool finished() const override {
    return rs_.pager_stop == PagerStop::kAllFiles;
  }

 private:
  bool named_ = false;
};

}  // namespace

void display_comments(FileWork& rs) {
  if (rs.pager_stop == PagerStop::kAllFiles) return;
  rs.pager_stop = PagerStop::kNone;
  DisplayScan scan(rs);
  scan_source(rs, scan);
}
