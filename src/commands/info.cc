#include "commands/info.h"

#include "commands/file_work.h"
#include "commands/source_scan.h"
#include "comments/info_report.h"

namespace {

class InfoScan : public SourceScan {
 public:
  using SourceScan::SourceScan;
  ChainUse on_comment() override {
    // The walk goes on past it: a later image may be interlaced.
    rs_.comment_flag = true;
    return ChainUse::kDrop;
  }
};

}  // namespace

bool scan_for_info(FileWork& rs) {
  InfoScan scan(rs);
  return scan_source(rs, scan);
}

void display_info(FileWork& rs) {
  if (scan_for_info(rs)) print_info_entry(rs.info_entry());
}
