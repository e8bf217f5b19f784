#include "commands/create.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/ascii_case.h"
#include "commands/command_messages.h"
#include "commands/file_visit.h"
#include "commands/in_place.h"
#include "commands/source_scan.h"
#include "comments/insertion.h"
#include "gif/block_transfer.h"
#include "gif/gif_header.h"
#include "gif/gif_layout.h"
#include "gif/gif_signature.h"
#include "gif/gif_walk.h"
#include "gif/metadata_strip.h"
#include "gif/overwrite_guard.h"

namespace {

constexpr char kVersion89a[] = "89a";

/// The destination name of this source: under a "*" name part every source
/// gets its own name; a fixed name stays as the command line gave it until a
/// rewrite empties it.
bool derive_dest_name(FileVisit& rs) {
  if (rs.in_place) {
    name_destination_as_source(rs);
    return true;
  }
  if (rs.dfile.view() != "*") return true;
  std::string name(rs.ddrive.view());
  name += rs.ddir.view();
  name += rs.sfile.view();
  name += rs.dext.view() == ".*" ? rs.sext.view() : rs.dext.view();
  if (rs.dest_file.assign(name)) return true;
  rs.refuse_long_name(name);
  rs.some_file_failed = true;
  return false;
}

/// The text file is looked for beside the source unless its name says
/// otherwise, then in the current directory, and "*" pairs each source with
/// the text file of its own name.
bool settle_text_file_name(FileVisit& rs) {
  if (rs.text_file.empty()) return true;
  const std::string name = find_text_file(rs.comment_insertion());
  if (rs.text_file.assign(name)) return true;
  rs.refuse_long_name(name);
  rs.some_file_failed = true;
  return false;
}

void print_status_line(FileVisit& rs) {
  rs.goto_remembered();
  if (!rs.dest_file.empty()) {
    rs.con.printf(kCreatingFormat, rs.dest_file.c_str());
    rs.dest_file.pad_to(static_cast<std::size_t>(rs.display_width));
  }
  rs.store_cursor();
}

/// The source and the text file of the run are never overwritten, whatever
/// name the destination gives them: here by name, and by the disk on the
/// files themselves (output_replace_rule).
bool names_an_input(FileVisit& rs) {
  if (rs.dest_file.empty() || rs.stdout_dest) return false;
  const std::string_view dest = rs.dest_file.name();
  // In place the source is the file to replace, by intent.
  if (!rs.in_place &&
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
bool open_text_for_check(FileVisit& rs, Handle& handle) {
  handle = -1;
  if (rs.text_file.empty() || rs.comment_given) return true;
  handle = rs.disk.open_read(rs.text_file.name());
  if (handle == -1 || !begins_with_gif_signature(rs.disk, handle)) return true;
  rs.disk.close(handle);
  handle = -1;
  refuse_gif_text_file(rs, rs.text_file.name());
  return false;
}

/// Opens the destination for the open source; -1 after the message when
/// it cannot be or may not be written.
Handle open_destination(FileVisit& rs) {
  if (rs.stdout_dest) return rs.disk.create_standard_output(false);
  Handle text = -1;
  if (!open_text_for_check(rs, text)) return -1;
  const Handle handle = rs.disk.create_guarded(
      rs.dest_file.name(), rs.shandle,
      output_replace_rule(rs.overwrite_settings(), rs.shandle, text));
  const KeptFile kept = rs.disk.last_kept();
  if (text != -1) rs.disk.close(text);
  if (handle != -1) return handle;
  if (kept != KeptFile::kNone) {
    warn_kept_file(rs.output_guard(), kept);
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

/// Closes the destination; a failed close is reported as write_dest does.
void close_dest(FileVisit& rs) {
  Handle handle = rs.dhandle;
  rs.dhandle = -1;
  const int closed =
      rs.in_place ? close_copy_over_source(rs, handle) : rs.disk.close(handle);
  if (closed == 0) return;
  // The name was taken, or its file switched, while the copy was written.
  if (const KeptFile kept = rs.disk.last_kept(); kept != KeptFile::kNone) {
    warn_kept_file(rs.output_guard(), kept);
    return;
  }
  write_failed(rs.con, rs.output_name(), rs.disk.last_error_number());
}

/// A comment of the run's own takes the place of the source's comments.
bool replaces_comments(const FileVisit& rs) {
  return !rs.text_file.empty() || rs.comment_given;
}

bool is_known_extension(std::uint8_t label) {
  return label == kPlainTextLabel || label == kGraphicControlLabel ||
         label == kApplicationLabel;
}

/// The copy: every record is copied as it stands but the comments, which
/// are dropped or replaced, and under --strip the application extensions it
/// leaves out; the run's comment goes before the trailer of a source that
/// had none.
class CreateCopy : public GifConsumer {
 public:
  CreateCopy(FileVisit& rs, GifReader& reader) : rs_(rs), reader_(reader) {}

  /// The header with "89a" put in its version field; a short header that
  /// starts with the signature is copied with its zero bytes. The
  /// destination is opened once the source is known to be a GIF.
  bool on_header(std::uint8_t* header, long /*got*/) override {
    std::copy_n(kVersion89a, 3, header + kVersionOffset);
    if (!has_gif_signature(rs_)) {
      report_not_gif(rs_);
      return false;
    }
    rs_.dhandle = open_destination(rs_);
    opened_ = rs_.dhandle != -1;
    return opened_;
  }
  ChainUse header_use() override { return ChainUse::kCopy; }
  ChainUse on_image() override { return ChainUse::kCopy; }
  ChainUse on_extension(std::uint8_t label) override {
    if (label == kCommentLabel) {
      comment_seen_ = true;
      if (replaces_comments(rs_)) put_comments(rs_.comment_insertion());
      return ChainUse::kDrop;
    }
    if (label == kApplicationLabel && rs_.strip != MetadataStrip::kNone) {
      return move_application_stripped(reader_, rs_.strip);
    }
    // Still copied whole: dropping the introducer and label would leave the
    // chain where a block belongs and break the copy.
    if (!is_known_extension(label)) rs_.con.print(kIllegalExtension);
    return ChainUse::kCopy;
  }
  // A stray zero byte is copied as an empty chain and the walk goes on, as
  // other decoders read on past it to the blocks behind.
  ChainUse on_stray_byte(std::uint8_t /*byte*/) override {
    return ChainUse::kCopy;
  }
  ChainUse on_trailer() override {
    if (replaces_comments(rs_) && !comment_seen_)
      new_comments(rs_.comment_insertion());
    return ChainUse::kCopy;
  }
  /// Reported; in place the source is kept.
  void on_trailing_bytes_failed() override {
    rs_.report_file_problem(rs_.source_file.name(), rs_.disk.last_error());
    rs_.some_file_failed = true;
    if (rs_.in_place) keep_source_missing_trailing_bytes(rs_);
  }
  void on_cut_short() override {
    rs_.con.print(" \nEnd of file. Invalid GIF format.\n");
    rs_.some_file_warned = true;
    if (rs_.in_place) {
      keep_cut_source(rs_);
    } else {
      rs_.list_file_problem(rs_.source_file.name(),
                            "ends before its trailer; the copy holds what "
                            "there was");
    }
  }

  /// True when the destination was opened (and is to be closed).
  bool opened() const { return opened_; }

 private:
  FileVisit& rs_;
  GifReader& reader_;
  bool comment_seen_ = false;
  bool opened_ = false;
};

/// Closes both files and empties the destination name. The destination is
/// closed (and checked) while dest_file still names it for the disk-full
/// message.
void clean_up(FileVisit& rs) {
  if (rs.dhandle != -1) close_dest(rs);
  close_source(rs.disk, rs.shandle);
  rs.dest_file.clear();
}

}  // namespace

void write_newgif(FileVisit& rs) {
  if (!derive_dest_name(rs)) return;
  print_status_line(rs);
  if (!settle_text_file_name(rs)) return;
  if (names_an_input(rs)) {
    warn_cannot_overwrite(rs.output_guard());
    rs.list_file_problem(rs.dest_file.name(), kInputNotWrittenOver);
    return;
  }
  if (!claim_output_name(rs.output_guard(), rs.source_file.name())) return;
  rs.shandle = open_source(rs.disk, rs.source_file.name(), rs.stdin_source);
  if (rs.shandle == -1) {
    rs.report_failed_open(kSourceOpenFailed, rs.source_file.name());
    return;
  }
  // The copy writes the image data from the read-ahead.
  rs.disk.read_ahead_widely(rs.shandle);
  BlockTransfer transfer(rs.transfer_parts(), rs);
  CreateCopy copy(rs, transfer);
  walk_gif(transfer, copy);
  if (copy.opened()) {
    clean_up(rs);
  } else {
    close_source(rs.disk, rs.shandle);
  }
}
