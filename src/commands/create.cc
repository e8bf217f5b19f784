#include "commands/create.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

/// A comment of the run's own, or the comments of a --set-from record,
/// take the place of the source's comments.
bool replaces_comments(const FileVisit& rs) {
  return !rs.text_file.empty() || rs.comment_given || rs.set_comments;
}

/// A --set-from record that leaves the comments out keeps them as they
/// stand; every other copy drops or replaces them.
bool keeps_comments(const FileVisit& rs) {
  return !rs.set_from.empty() && !rs.set_comments;
}

/// The copy reads "89a": a comment extension is a GIF89a block. A strip
/// that writes no comment of its own keeps the version as it stands, so
/// that a source with nothing to strip is copied byte for byte; so does a
/// --set-from record that writes no comment.
bool writes_version_89a(const FileVisit& rs) {
  if (!rs.set_from.empty()) return rs.set_comments && !rs.set_comments->empty();
  return rs.strip == MetadataStrip::kNone || replaces_comments(rs);
}

/// "unexpected byte 0x47 at offset 207": a byte where a block should begin
/// that begins none.
std::string unexpected_byte(std::uint8_t byte, std::uint64_t offset) {
  char text[64];
  std::snprintf(text, sizeof text, "unexpected byte 0x%02X at offset %llu",
                static_cast<unsigned>(byte),
                static_cast<unsigned long long>(offset));
  return text;
}

bool is_known_extension(std::uint8_t label) {
  return label == kPlainTextLabel || label == kGraphicControlLabel ||
         label == kApplicationLabel;
}

/// The copy: every record is copied as it stands but the comments, which
/// are dropped or replaced, and under --strip the application extensions it
/// leaves out; the run's comment takes the place of the source's first
/// comment (its later ones are left out), or goes before the trailer of a
/// source that had none.
class CreateCopy : public GifConsumer {
 public:
  CreateCopy(FileVisit& rs, BlockTransfer& reader) : rs_(rs), reader_(reader) {}

  /// The header, with "89a" put in its version field unless a strip keeps
  /// it; a short header that starts with the signature is copied with its
  /// zero bytes. The destination is opened once the source is known to be a
  /// GIF.
  bool on_header(std::uint8_t* header, long /*got*/) override {
    if (writes_version_89a(rs_))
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
      if (keeps_comments(rs_)) return ChainUse::kCopy;
      // One comment of the run's own, in the first one's place.
      if (replaces_comments(rs_) && !comment_seen_)
        put_comments(rs_.comment_insertion());
      comment_seen_ = true;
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
  // other decoders read on past it to the blocks behind. Any other byte
  // opens a chain of its size: a copy copies it (and names the first such
  // byte should the source then seem to end early); a strip, which promises
  // to change only what it strips, stops there and names the byte.
  ChainUse on_stray_byte(std::uint8_t byte) override {
    if (byte == 0) return ChainUse::kCopy;
    if (rs_.strip == MetadataStrip::kNone) {
      if (first_stray_.empty())
        first_stray_ = unexpected_byte(byte, reader_.offset() - 1);
      return ChainUse::kCopy;
    }
    stop_at_unexpected_byte(byte);
    return ChainUse::kTaken;
  }
  bool finished() const override { return stopped_; }
  /// Under --strip=all, the privacy strip, the copy ends with the trailer:
  /// bytes appended after it are left out. Otherwise they are copied.
  ChainUse on_trailer() override {
    if (replaces_comments(rs_) && !comment_seen_)
      new_comments(rs_.comment_insertion());
    if (rs_.strip != MetadataStrip::kAll) return ChainUse::kCopy;
    const std::uint8_t trailer = kTrailer;
    reader_.write(&trailer, 1);
    return ChainUse::kSkip;
  }
  /// Reported; in place the source is kept.
  void on_trailing_bytes_failed() override {
    rs_.report_file_problem(rs_.source_file.name(), rs_.disk.last_error());
    rs_.some_file_failed = true;
    if (rs_.in_place) keep_source_missing_trailing_bytes(rs_);
  }
  /// The end came early, or, after a stray byte read as a chain, where the
  /// walk no longer saw the blocks: the byte is named then.
  void on_cut_short() override {
    rs_.con.print(" \nEnd of file. Invalid GIF format.\n");
    rs_.some_file_warned = true;
    const std::string what = first_stray_.empty()
                                 ? std::string("ends before its trailer")
                                 : first_stray_;
    if (rs_.in_place) {
      keep_source_as_it_is(rs_, what);
    } else {
      rs_.list_file_problem(rs_.source_file.name(),
                            what + "; the copy holds what there was");
    }
  }

  /// True when the destination was opened (and is to be closed).
  bool opened() const { return opened_; }

 private:
  /// The screen says the file is no valid GIF, as at an early end, and the
  /// next placed message goes below what is said; in place the source is
  /// kept as it is, a copy holds the blocks before the byte.
  void stop_at_unexpected_byte(std::uint8_t byte) {
    stopped_ = true;
    rs_.con.print(" \nInvalid GIF format.\n");
    rs_.some_file_warned = true;
    const std::string what = unexpected_byte(byte, reader_.offset() - 1);
    if (rs_.in_place) {
      keep_source_as_it_is(rs_, what);
    } else {
      rs_.list_file_problem(rs_.source_file.name(),
                            what + "; the copy holds what came before it");
    }
    rs_.store_cursor();
  }

  FileVisit& rs_;
  BlockTransfer& reader_;
  bool comment_seen_ = false;
  bool opened_ = false;
  bool stopped_ = false;
  /// The first stray byte other than zero that a copy met, named.
  std::string first_stray_;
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
