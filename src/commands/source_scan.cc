#include "commands/source_scan.h"

#include "commands/command_messages.h"
#include "commands/file_work.h"
#include "gif/block_transfer.h"
#include "gif/gif_header.h"
#include "gif/gif_layout.h"

void report_not_gif(FileWork& rs) {
  rs.con.printf(" \n%s is not recognized as GIF format.\n",
                rs.source_file.c_str());
  rs.list_file_problem(rs.source_file.name(), "not a GIF file");
  rs.mark_warned();
}

bool SourceScan::on_header(std::uint8_t* /*header*/, long got) {
  if (got != static_cast<long>(kHeaderSize) || !has_gif_signature(rs_)) {
    report_not_gif(rs_);
    return false;
  }
  // Stays false when the command declines the file here, so scan_source then returns false.
  walked_ = on_gif_header();
  return walked_;
}

ChainUse SourceScan::on_extension(std::uint8_t label) {
  switch (label) {
    case kCommentLabel:
      return on_comment();
    case kApplicationLabel:
      return on_application();
    case kPlainTextLabel:
      return on_plain_text();
    case kGraphicControlLabel:
      return ChainUse::kSkip;
    default:
      // An unknown extension still carries a chain: skip it as one.
      rs_.con.print(kIllegalExtension);
      return ChainUse::kSkip;
  }
}

void SourceScan::on_cut_short() {
  rs_.con.print("Invalid GIF format.\n");
  rs_.list_file_problem(rs_.source_file.name(), "ends before its trailer");
  rs_.mark_warned();
}

bool scan_source(FileWork& rs, SourceScan& scan) {
  rs.shandle = open_source(rs.disk, rs.source_file.name(), rs.stdin_source);
  if (rs.shandle < 0) {
    rs.report_failed_open(kSourceOpenFailed, rs.source_file.name());
    return false;
  }
  BlockTransfer transfer(rs.transfer_parts(), rs);
  walk_gif(transfer, scan);
  close_source(rs.disk, rs.shandle);
  return scan.walked();
}
