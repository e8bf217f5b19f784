/*
 * Hands each comment chain to search_comments and reports it as taken; the shared scan opens,
 * walks and closes the source around it.
 */
#include "commands/find.h"

#include "commands/file_visit.h"
#include "commands/source_scan.h"
#include "comments/search.h"

namespace {

class FindScan : public SourceScan {
 public:
  using SourceScan::SourceScan;
  ChainUse on_comment() override {
    search_comments(rs_.comment_source(), rs_.search_string(),
                    rs_.found_files());
    return ChainUse::kTaken;
  }
};

}  // namespace

void find_comments(FileVisit& rs) {
  FindScan scan(rs);
  scan_source(rs, scan);
}
