#include "gif/rewrite.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/ascii_case.h"
#include "comments/insertion.h"
#include "gif/block_transfer.h"
#include "gif/gif_header.h"
#include "gif/gif_layout.h"
#include "gif/output_claim.h"
#include "gif/overwrite_guard.h"
#include "run/messages.h"
#include "run/run_state.h"

namespace {

constexpr char kVersion89a[] = "89a";

/// The destination name of this source: under a "*" name part every source
/// gets its own name; a fixed name stays as the command line gave it until a
/// rewrite empties it.
bool derive_dest_name(RunState& rs) {
  if (rs.in_place != 0) {
    // Its display padding would become part of the name.
    const std::string name(rs.source_file.name());
    rs.dest_file.assign(name);
    return true;
  }
  if (rs.dfile.view() != "*") return true;
  std::string name(rs.ddrive.view());
  name += rs.ddir.view();
  name += rs.sfile.view();
  name += rs.dext.view() == ".*" ? rs.sext.view() : rs.dext.view();
  if (rs.dest_file.assign(name)) return true;
  rs.refuse_long_name(name);
  rs.err_flag = 1;
  return false;
}

/// The text file is looked for beside the source unless its name says
/// otherwise, then in the current directory, and "*" pairs each source with
/// the text file of its own name.
bool settle_text_file_name(RunState& rs) {
  if (rs.text_file.empty()) return true;
  const std::string name = find_text_file(rs);
  if (rs.text_file.assign(name)) return true;
  rs.refuse_long_name(name);
  rs.err_flag = 1;
  return false;
}

void print_status_line(RunState& rs) {
  rs.goto_remembered();
  if (!rs.dest_file.empty()) {
    rs.con.printf(kCreatingFormat, rs.dest_file.c_str());
    rs.dest_file.pad_to(static_cast<std::size_t>(rs.namelen));
  }
  rs.store_cursor();
}

/// The source and the text file of the run are never overwritten, whatever
/// name the destination gives them: here by name, and by the disk on the
/// files themselves (output_replace_rule).
bool names_an_input(RunState& rs) {
  if (rs.dest_file.empty() || rs.stdout_dest != 0) return false;
  const std::string_view dest = rs.dest_file.name();
  // In place the source is the file to replace, by intent.
  if (rs.in_place == 0 &&
      equal_ignoring_case(rs.dest_file.view(), rs.source_file.view())) {
    return true;
  }
  return !rs.text_file.empty() &&
         equal_ignoring_case(dest, rs.text_file.name());
}

/// Opens the text file of this source, when the run has one, for the
/// destination's check that it is not written over; false (after the
/// line) when it is a GIF file. handle is -1 when there is none or it does
/// not open (the comment's own open reports that).
bool open_text_for_check(RunState& rs, Handle& handle) {
  handle = -1;
  if (rs.text_file.empty() || rs.comment_given != 0) return true;
  handle = rs.disk.open_read(rs.text_file.name());
  if (handle == -1 || !begins_as_gif(rs, handle)) return true;
  rs.disk.close(handle);
  handle = -1;
  refuse_gif_text_file(rs, rs.text_file.name());
  return false;
}

/// Opens the destination for the open source; -1 after the message when
/// it cannot be or may not be written.
Handle open_destination(RunState& rs) {
  if (rs.stdout_dest != 0) return rs.disk.create_standard_output(false);
  Handle text = -1;
  if (!open_text_for_check(rs, text)) return -1;
  const Handle handle = rs.disk.create_guarded(rs.dest_file.name(), rs.shandle,
                                               output_replace_rule(rs, text));
  const KeptFile kept = rs.disk.last_kept();
  if (text != -1) rs.disk.close(text);
  if (handle != -1) return handle;
  if (kept != KeptFile::kNone) {
    warn_kept_file(rs, kept);
  } else {
    rs.report_failed_open("\n\nError opening destination GIF file",
                          rs.dest_file.name());
    // The message names no file: the source is the one not copied.
    if (rs.dest_file.empty()) {
      rs.list_file_problem(rs.source_file.name(),
                           "no destination name left for its copy");
    }
  }
  return -1;
}

/// A comment of the run's own takes the place of the source's comments.
bool replaces_comments(const RunState& rs) {
  return !rs.text_file.empty() || rs.comment_given != 0;
}

/// Reads the 13-byte header into bytebuf with "89a" put in its version
/// field, ready to be copied; false when the source is no GIF. A short
/// header that starts with the signature is copied with its zero bytes.
bool read_header_as_89a(RunState& rs) {
  read_header(rs);
  std::memcpy(rs.bytebuf + kVersionOffset, kVersion89a, 3);
  return has_gif_signature(rs);
}

/// Writes the header and copies the global colour table behind it, when the
/// header announces one.
void copy_header_and_global_table(RunState& rs) {
  write_dest(rs, rs.bytebuf, kHeaderSize);
  take_global_table_size(rs, rs.bytebuf[kPackedOffset]);
  if (rs.g_colrflag == kColourTableFlag) {
    const auto size = static_cast<std::size_t>(rs.g_tblsize);
    read_source_full(rs, rs.bytebuf, size);
    write_dest(rs, rs.bytebuf, size);
  }
}

void copy_image(RunState& rs) {
  write_dest_byte(rs, kImageSeparator);
  image_desc(rs);
  transfer_chain(rs);
}

/// An extension; comment_seen is the per-file comment mark.
void copy_extension(RunState& rs, bool& comment_seen) {
  std::uint16_t ext_lbl = 0;
  if (!read_walk_byte(rs, ext_lbl)) return;
  if (ext_lbl == kCommentLabel) {
    comment_seen = true;
    if (replaces_comments(rs)) put_comments(rs);
    bypass_comments(rs);
    return;
  }
  if (ext_lbl != kPlainTextLabel && ext_lbl != kGraphicControlLabel &&
      ext_lbl != kApplicationLabel) {
    // Still copied whole: dropping the introducer and label would leave the
    // chain where a block belongs and break the copy.
    rs.con.print(kIllegalExtension);
  }
  write_dest_byte(rs, kExtensionIntroducer);
  write_dest_byte(rs, ext_lbl);
  transfer_chain(rs);
}

/// In place, a source that ends before its trailer (a download still under
/// way, say) stays as it is: its copy is dropped.
void keep_cut_source(RunState& rs) {
  rs.disk.abandon(rs.dhandle);
  rs.dhandle = -1;
  rs.report_file_problem(rs.source_file.name(),
                         "ends before its trailer; kept as it is");
}

/// Bytes after the trailer (data appended by some tools, or the other half
/// of a polyglot file) are copied as they stand, from the read-ahead. A read
/// that fails among them is reported, and in place the source is kept: a
/// copy without them would lose bytes.
void copy_trailing_bytes(RunState& rs) {
  for (;;) {
    const std::uint8_t* data = nullptr;
    const long have = rs.disk.peek(rs.shandle, data, Disk::kMaxPeek);
    if (have == 0) return;
    if (have < 0) {
      rs.report_file_problem(rs.source_file.name(), rs.disk.last_error());
      rs.err_flag = 1;
      if (rs.in_place != 0) {
        rs.disk.abandon(rs.dhandle);
        rs.dhandle = -1;
      }
      return;
    }
    write_dest(rs, data, static_cast<std::size_t>(have));
    rs.disk.skip(rs.shandle, static_cast<std::size_t>(have));
  }
}

/// The blocks, from the first introducer to the trailer or the end of the
/// source.
void walk_blocks(RunState& rs) {
  bool comment_seen = false;
  rs._eof = 0;
  read_walk_byte(rs, rs.blockid);
  while (rs._eof == 0) {
    if (rs.blockid == kTrailer) {
      if (replaces_comments(rs) && !comment_seen) new_comments(rs);
      write_dest_byte(rs, kTrailer);
      copy_trailing_bytes(rs);
      return;
    }
    if (rs.blockid == kImageSeparator) {
      copy_image(rs);
    } else if (rs.blockid == kExtensionIntroducer) {
      copy_extension(rs, comment_seen);
    } else {
      // A stray zero byte is copied as an empty chain and the walk goes on,
      // as other decoders read on past it to the blocks behind.
      write_dest_byte(rs, rs.blockid);
      next_blk(rs);
    }
    if (rs._eof == 0) read_walk_byte(rs, rs.blockid);
  }
  rs.con.print(" \nEnd of file. Invalid GIF format.\n");
  rs.warn_flag = 1;
  if (rs.in_place != 0) {
    keep_cut_source(rs);
  } else {
    rs.list_file_problem(rs.source_file.name(),
                         "ends before its trailer; the copy holds what "
                         "there was");
  }
}

/// Closes both files and empties the destination name. The destination is
/// closed (and checked) while dest_file still names it for the disk-full
/// message.
void clean_up(RunState& rs) {
  if (rs.dhandle != -1) close_dest(rs);
  close_source(rs);
  rs.dest_file.clear();
}

}  // namespace

void write_newgif(RunState& rs) {
  if (!derive_dest_name(rs)) return;
  print_status_line(rs);
  if (!settle_text_file_name(rs)) return;
  if (names_an_input(rs)) {
    warn_cannot_overwrite(rs);
    rs.list_file_problem(rs.dest_file.name(), kInputNotWrittenOver);
    return;
  }
  if (!claim_output_name(rs)) return;
  rs.shandle = open_source(rs);
  if (rs.shandle == -1) {
    rs.report_failed_open(kSourceOpenFailed, rs.source_file.name());
    return;
  }
  if (!read_header_as_89a(rs)) {
    report_not_gif(rs);
    close_source(rs);
    return;
  }
  rs.dhandle = open_destination(rs);
  if (rs.dhandle == -1) {
    close_source(rs);
    return;
  }
  copy_header_and_global_table(rs);
  walk_blocks(rs);
  clean_up(rs);
}
