#include "commands/find.h"

#include "commands/file_work.h"
#include "commands/source_scan.h"
#include "comments/gather.h"
#include "comments/search.h"
#include "comments/xmp_search.h"
#include "gif/block_transfer.h"
#include "gif/xmp_packet.h"

namespace {

constexpr std::string_view kXmpIdentifier = "XMP DataXMP";

/// Looks in the places --search-in names: the comments, the first XMP
/// packet, the plain texts. A file already found is not searched further.
class FindScan : public SourceScan {
 public:
  using SourceScan::SourceScan;
  ChainUse on_comment() override {
    if (!rs_.search_in.comments) return ChainUse::kSkip;
    search_comments(rs_.comment_source(), rs_.search_string(),
                    rs_.found_files());
    return ChainUse::kTaken;
  }
  ChainUse on_application() override {
    if (!rs_.search_in.xmp || xmp_seen_ || rs_.found_in_file) {
      return ChainUse::kSkip;
    }
    const FirstBlock identifier = read_first_block(rs_.transfer_parts());
    if (!identifier.more) return ChainUse::kTaken;
    if (identifier.view() != kXmpIdentifier) {
      move_chain(rs_.transfer_parts(), nullptr);
      return ChainUse::kTaken;
    }
    xmp_seen_ = true;
    XmpTextSearch search(rs_.search_string());
    XmpPacketText text;
    const auto to_search = [&](std::string_view part) { search.feed(part); };
    ChainWithSizes chain(rs_.comment_source());
    for (std::string_view stretch; chain.next(stretch);) {
      text.feed(stretch, to_search);
    }
    text.finish(to_search);
    if (search.found()) report_found_file(rs_.found_files());
    return ChainUse::kTaken;
  }
  ChainUse on_plain_text() override {
    if (!rs_.search_in.plain_text || rs_.found_in_file) {
      return ChainUse::kSkip;
    }
    // The text grid header, then the text.
    if (!read_first_block(rs_.transfer_parts()).more) return ChainUse::kTaken;
    if (chain_holds_search_string(rs_.comment_source(), rs_.search_string())) {
      report_found_file(rs_.found_files());
    }
    return ChainUse::kTaken;
  }

 private:
  bool xmp_seen_ = false;
};

}  // namespace

void find_comments(FileWork& rs) {
  FindScan scan(rs);
  scan_source(rs, scan);
}
