#include "gif/scan.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/ascii_case.h"
#include "comments/comment_display.h"
#include "comments/search.h"
#include "gif/block_transfer.h"
#include "gif/gif_header.h"
#include "gif/gif_layout.h"
#include "gif/output_claim.h"
#include "gif/overwrite_guard.h"
#include "run/messages.h"
#include "run/run_state.h"

namespace {

/// Reads the header into the run state; false (after the message) when the
/// file is shorter than a header or its signature is not "GIF".
bool read_whole_header(RunState& rs, std::uint8_t& packed) {
  const long got = read_header(rs);
  packed = rs.bytebuf[kPackedOffset];
  if (got == static_cast<long>(kHeaderSize) && has_gif_signature(rs)) {
    return true;
  }
  report_not_gif(rs);
  return false;
}

/// The text file's name, into name and, when it fits, extract_file: each part
/// from the destination name as typed, or from the source where that part is
/// missing. False when it does not fit.
bool derive_extract_name(RunState& rs, std::string& name) {
  if (rs.stdout_dest != 0) {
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

/// The text file would be the source itself by name without regard to case;
/// as the same file under another name the disk keeps it at the open
/// (output_replace_rule).
bool text_file_is_source(RunState& rs) {
  if (rs.stdout_dest != 0) return false;
  return equal_ignoring_case(rs.extract_file.name(), rs.source_file.name());
}

/// The extract command's announcement and overwrite guard; false when
/// nothing may be written for this file.
bool announce_text_file(RunState& rs, bool name_fits, const std::string& name) {
  if (!name_fits) {
    rs.con.eprintf("%s %s: %s\n", kTextFileOpenFailed, name.c_str(),
                   std::strerror(ENAMETOOLONG));
    rs.list_file_problem(name, std::strerror(ENAMETOOLONG));
    rs.err_flag = 1;
    return false;
  }
  rs.goto_remembered();
  rs.extract_file.pad_to(static_cast<std::size_t>(rs.namelen));
  rs.con.printf(kCreatingFormat, rs.extract_file.c_str());
  rs.store_cursor();
  if (text_file_is_source(rs)) {
    warn_cannot_overwrite(rs);
    rs.list_file_problem(rs.extract_file.name(),
                         "is the source itself; not written over");
    return false;
  }
  if (!claim_output_name(rs)) return false;
  return true;
}

void handle_comment(RunState& rs) {
  switch (rs.commfunc) {
    case kFind:
      search_comments(rs);
      break;
    case kInfo:
      // The walk goes on past it: a later image may be interlaced.
      rs.comment_flag = 1;
      bypass_comments(rs);
      break;
    default:
      get_comments(rs);
  }
}

void handle_extension(RunState& rs) {
  std::uint16_t ext_lbl = 0;
  if (!read_walk_byte(rs, ext_lbl)) return;
  switch (ext_lbl) {
    case kCommentLabel:
      handle_comment(rs);
      return;
    case kPlainTextLabel:
    case kGraphicControlLabel:
    case kApplicationLabel:
      break;
    default:
      // An unknown extension still carries a chain: skip it as one.
      rs.con.print(kIllegalExtension);
  }
  transfer_chain(rs);
}

void handle_block(RunState& rs) {
  switch (rs.blockid) {
    case kExtensionIntroducer:
      handle_extension(rs);
      break;
    case kImageSeparator: {
      // The file is interlaced when any of its images is, so the mark that
      // each descriptor sets for its own image is kept once it is up.
      const std::uint16_t interlaced_before = rs.interlaced;
      image_desc(rs);
      rs.interlaced |= interlaced_before;
      transfer_chain(rs);
      break;
    }
    default:
      next_blk(rs);
  }
}

/// A stray zero byte is not an end: it is passed over as an empty chain, so
/// the blocks behind it are seen as other decoders see them.
bool walk_goes_on(const RunState& rs) {
  return rs.blockid != kTrailer && rs._eof == 0;
}

/// The file ended before its trailer: said on the screen and in the status.
void report_early_end(RunState& rs) {
  rs.con.print("Invalid GIF format.\n");
  rs.list_file_problem(rs.source_file.name(), "ends before its trailer");
  rs.warn_flag = 1;
}

/// The block loop, from the first introducer to the trailer or the end of the
/// source.
void walk_blocks(RunState& rs) {
  if (!read_walk_byte(rs, rs.blockid)) {
    report_early_end(rs);
    return;
  }
  while (walk_goes_on(rs)) {
    handle_block(rs);
    if (rs._eof != 0 || !read_walk_byte(rs, rs.blockid)) {
      report_early_end(rs);
    }
  }
}

/// Reads past the global colour table, after taking its size.
void read_colour_table(RunState& rs, std::uint8_t packed) {
  take_global_table_size(rs, packed);
  if (rs.g_colrflag == kColourTableFlag) {
    rs.disk.read(rs.shandle, rs.bytebuf,
                 static_cast<std::size_t>(rs.g_tblsize));
  }
}

bool commented_to_screen_or_file(const RunState& rs) {
  return rs.commfunc == kExtract || rs.commfunc == kDisplay;
}

/// Everything between the open and the close of the source.
bool scan_open_source(RunState& rs) {
  std::uint8_t packed = 0;
  if (!read_whole_header(rs, packed)) return false;
  std::string text_name;
  const bool name_fits =
      !commented_to_screen_or_file(rs) || derive_extract_name(rs, text_name);
  if (rs.commfunc == kExtract &&
      !announce_text_file(rs, name_fits, text_name)) {
    return false;
  }
  read_colour_table(rs, packed);
  walk_blocks(rs);
  if (rs.commfunc == kExtract) close_text_file(rs);
  return true;
}

}  // namespace

bool scan_file(RunState& rs) {
  rs.shandle = open_source(rs);
  if (rs.shandle < 0) {
    rs.report_failed_open(kSourceOpenFailed, rs.source_file.name());
    return false;
  }
  const bool walked = scan_open_source(rs);
  close_source(rs);
  return walked;
}

void extract_comments(RunState& rs) {
  scan_file(rs);
}
