#include "commands/display.h"

#include <string>

#include "commands/extract.h"
#include "commands/file_visit.h"
#include "commands/source_scan.h"
#include "comments/comment_display.h"

namespace {

class DisplayScan : public SourceScan {
 public:
  using SourceScan::SourceScan;
  bool on_gif_header() override {
    // extract_file is named as the extract command names it: the output
    // name (FileVisit::output_name) of this file.
    std::string name;
    derive_extract_name(rs_, name);
    return true;
  }
  ChainUse on_comment() override {
    show_comment(rs_.comment_showing());
    return ChainUse::kTaken;
  }
};

}  // namespace

void display_comments(FileVisit& rs) {
  DisplayScan scan(rs);
  scan_source(rs, scan);
}
