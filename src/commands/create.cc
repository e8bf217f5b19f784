#include "commands/create.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "base/ascii_case.h"
#include "commands/command_messages.h"
#include "commands/dry_run_report.h"
#include "commands/file_work.h"
#include "commands/in_place.h"
#include "commands/source_scan.h"
#include "comments/insertion.h"
#include "gif/block_transfer.h"
#include "gif/destination_count.h"
#include "gif/gif_header.h"
#include "gif/gif_layout.h"
#include "gif/gif_signature.h"
#include "gif/gif_walk.h"
#include "gif/metadata_strip.h"
#include "gif/overwrite_guard.h"
#include "gif/xmp_document.h"

namespace {

constexpr char kVersion89a[] = "89a";
/// The identifier of an XMP packet's application extension.
constexpr std::string_view kXmpIdentifier = "XMP DataXMP";

/// The destination name of this source: under a "*" name part every source
/// gets its own name; a fixed name stays as the command line gave it until a
/// rewrite empties it.
bool derive_dest_name(FileWork& rs) {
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
  rs.mark_failed();
  return false;
}

/// The text file is looked for beside the source unless its name says
/// otherwise, then in the current directory, and "*" pairs each source with
/// the text file of its own name.
bool settle_text_file_name(FileWork& rs) {
  if (rs.text_file.empty()) return true;
  const std::string name = find_text_file(rs.comment_insertion());
  if (rs.text_file.assign(name)) return true;
  rs.refuse_long_name(name);
  rs.mark_failed();
  return false;
}

/// The handle a dry run's destination has: its bytes go to the run's
/// DestinationCount (TransferFile::dry_run_count), never to the disk.
constexpr Handle kDryRunHandle = std::numeric_limits<Handle>::max();

void print_status_line(FileWork& rs) {
  rs.goto_remembered();
  // A dry run creates nothing: its line comes once the copy is counted.
  if (!rs.dest_file.empty() && !rs.dry_run) {
    rs.con.printf(kCreatingFormat, rs.dest_file.c_str());
    rs.dest_file.pad_to(static_cast<std::size_t>(rs.display_width));
  }
  rs.store_cursor();
}

/// The source and the text file of the run are never overwritten, whatever
/// name the destination gives them: here by name, and by the disk on the
/// files themselves (output_replace_rule).
bool names_an_input(FileWork& rs) {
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
bool open_text_for_check(FileWork& rs, Handle& handle) {
  handle = -1;
  if (rs.text_file.empty() || rs.comment_given) return true;
  handle = rs.disk.open_read(rs.text_file.name());
  if (handle == -1 || !begins_with_gif_signature(rs.disk, handle)) return true;
  rs.disk.close(handle);
  handle = -1;
  refuse_gif_text_file(rs, rs.text_file.name());
  return false;
}

/// Why the file under the destination's name would be kept by a real run
/// (the rule create_guarded follows, output_replace_rule), judged without
/// opening anything for writing; kNone when it could be written.
KeptFile kept_by_dry_run(FileWork& rs) {
  const std::string_view dest = rs.dest_file.name();
  if (rs.disk.entry_kind(dest) != EntryKind::kRegular) return KeptFile::kNone;
  if (!rs.in_place && rs.disk.same_file(dest, rs.source_file.name()))
    return KeptFile::kInput;
  if (!rs.text_file.empty() && rs.disk.same_file(dest, rs.text_file.name()))
    return KeptFile::kInput;
  const ReplaceRule rule =
      output_replace_rule(rs.overwrite_settings(), rs.shandle, -1);
  if (rule.any_file) return KeptFile::kNone;
  const bool gif = names_gif_file(rs.disk, dest);
  if (gif && rule.gif_file) return KeptFile::kNone;
  return gif ? KeptFile::kGif : KeptFile::kOther;
}

/// A dry run's destination: the checks a real open makes on the name, and
/// in place the file itself opened to compare the copy with. -1 after the
/// message when a real run would not write it.
Handle open_dry_run_destination(FileWork& rs, DestinationCount& count) {
  Handle text = -1;
  if (!open_text_for_check(rs, text)) return -1;
  if (text != -1) rs.disk.close(text);
  if (!rs.stdout_dest) {
    if (const KeptFile kept = kept_by_dry_run(rs); kept != KeptFile::kNone) {
      warn_kept_file(rs.output_guard(), kept);
      return -1;
    }
  }
  count.compare_with(rs.in_place ? rs.disk.open_read(rs.source_file.name())
                                 : Handle{-1});
  rs.dry_run_count = &count;
  return kDryRunHandle;
}

/// Opens the destination for the open source; -1 after the message when
/// it cannot be or may not be written.
Handle open_destination(FileWork& rs, DestinationCount& count) {
  if (rs.dry_run) return open_dry_run_destination(rs, count);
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

/// A dry run's destination: the compared file is closed.
void close_dry_run_dest(FileWork& rs) {
  rs.dhandle = -1;
  if (rs.dry_run_count == nullptr) return;
  if (Handle compared = rs.dry_run_count->compared(); compared != -1)
    rs.disk.close(compared);
  rs.dry_run_count = nullptr;
}

/// Closes the destination; a failed close is reported as a failed write is.
void close_dest(FileWork& rs) {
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

/// The run has a comment of its own: given, in a text file, or the
/// comments of a --set-from record (which may be none at all).
bool writes_a_comment(const FileWork& rs) {
  return !rs.text_file.empty() || rs.comment_given || rs.set_comments;
}

/// A --set-from record that leaves the comments out keeps them as they
/// stand.
bool keeps_comments_of_record(const FileWork& rs) {
  return !rs.set_from.empty() && !rs.set_comments;
}

/// A comment of the run's own takes the place of the source's comments;
/// under --append it joins them.
bool replaces_comments(const FileWork& rs) {
  return writes_a_comment(rs) && !rs.append;
}

/// The packet that becomes the copy's one XMP packet: its --set-from
/// record's, else --xmp's; empty when there is none to write ("xmp": null
/// takes them all away).
std::string_view xmp_packet_to_write(const FileWork& rs) {
  if (rs.set_removes_xmp) return {};
  if (rs.set_xmp_packet != nullptr) return *rs.set_xmp_packet;
  return rs.xmp_packet;
}

/// The copy changes the XMP: it writes a packet of its own, or its
/// --set-from record takes the file's packets away.
bool changes_xmp(const FileWork& rs) {
  return !xmp_packet_to_write(rs).empty() || rs.set_removes_xmp;
}

/// --xmp alone changes the XMP only: the comments stay as they stand, as
/// they do under --append.
bool keeps_comments_for_xmp(const FileWork& rs) {
  return !rs.xmp_packet.empty() && !writes_a_comment(rs) &&
         rs.strip == MetadataStrip::kNone;
}

/// The copy reads "89a": a comment extension is a GIF89a block. A strip
/// that writes no comment of its own keeps the version as it stands, so
/// that a source with nothing to strip is copied byte for byte; so does a
/// --set-from record that writes neither a comment nor an XMP packet.
bool writes_version_89a(const FileWork& rs) {
  if (!rs.set_from.empty()) {
    return (rs.set_comments && !rs.set_comments->empty()) ||
           !xmp_packet_to_write(rs).empty();
  }
  return rs.strip == MetadataStrip::kNone || writes_a_comment(rs) ||
         !rs.xmp_packet.empty();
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
/// source that had none. Under --append the source's comments are copied,
/// and the run's comment goes after the last of them (comments_in_source
/// says which that is).
class CreateCopy : public GifConsumer {
 public:
  CreateCopy(FileWork& rs, BlockTransfer& reader, GifSink& copy,
             int comments_in_source, DestinationCount& count)
      : rs_(rs),
        reader_(reader),
        copy_(copy),
        comments_in_source_(comments_in_source),
        count_(count) {}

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
    rs_.dhandle = open_destination(rs_, count_);
    opened_ = rs_.dhandle != -1;
    return opened_;
  }
  ChainUse header_use() override { return ChainUse::kCopy; }
  ChainUse on_image() override {
    put_xmp_before_images();
    // The copy writes the image data from the read-ahead, widened only
    // here: what comes before the first image (a comment of megabytes)
    // passes through the narrow one and keeps the memory of the run small.
    rs_.disk.read_ahead_widely(rs_.shandle);
    return ChainUse::kCopy;
  }
  ChainUse on_extension(std::uint8_t label) override {
    if (label == kCommentLabel) {
      ++tally_.comments_before;
      if (rs_.append) return append_after_last_comment();
      if (keeps_comments_for_xmp(rs_) || keeps_comments_of_record(rs_)) {
        ++tally_.comments_after;
        return ChainUse::kCopy;
      }
      // One comment of the run's own, in the first one's place.
      if (replaces_comments(rs_) && !comment_seen_)
        count_inserted(put_comments(rs_.comment_insertion(), copy_));
      comment_seen_ = true;
      return ChainUse::kDrop;
    }
    if (label == kApplicationLabel &&
        (rs_.strip != MetadataStrip::kNone || changes_xmp(rs_))) {
      return move_application();
    }
    // A graphic control or plain text extension begins the first image.
    if (label == kGraphicControlLabel || label == kPlainTextLabel)
      put_xmp_before_images();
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
    put_xmp_before_images();
    if (writes_a_comment(rs_) && !comment_seen_)
      count_inserted(new_comments(rs_.comment_insertion(), copy_));
    if (rs_.strip != MetadataStrip::kAll) return ChainUse::kCopy;
    copy_.write_byte(kTrailer);
    return ChainUse::kSkip;
  }
  /// Reported; in place the source is kept.
  void on_trailing_bytes_failed() override {
    rs_.report_file_problem(rs_.source_file.name(), rs_.disk.last_error());
    rs_.mark_failed();
    if (rs_.in_place) keep_source_missing_trailing_bytes(rs_);
  }
  /// The end came early, or, after a stray byte read as a chain, where the
  /// walk no longer saw the blocks: the byte is named then.
  void on_cut_short() override {
    rs_.con.print(" \nEnd of file. Invalid GIF format.\n");
    rs_.mark_warned();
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
  /// What the copy changed, for a dry run's line.
  const DryRunOutcome& tally() const { return tally_; }

 private:
  void count_inserted(bool written) {
    if (written) ++tally_.comments_after;
  }

  /// --strip, --xmp, --set-from: an application extension is moved as the
  /// strip says, and an XMP packet left out is counted; a packet of the
  /// run's own takes the place of the source's first one, and its later
  /// ones are left out, as they all are under "xmp": null.
  ChainUse move_application() {
    const ApplicationStart start = read_application_start(reader_);
    if (!start.whole) return ChainUse::kTaken;
    const bool xmp = start.identifier() == kXmpIdentifier;
    if (xmp && !xmp_packet_to_write(rs_).empty()) {
      ++tally_.xmp_replaced;
      put_xmp_before_images();
      return finish_application(reader_, copy_, start, false);
    }
    const bool keep = keeps_application(start.identifier(), rs_.strip) &&
                      !(xmp && rs_.set_removes_xmp);
    if (xmp && !keep) ++tally_.xmp_removed;
    return finish_application(reader_, copy_, start, keep);
  }

  /// Under --xmp or a --set-from record's "xmp", its packet, once: where
  /// the source's stood, else before the first image (or the trailer of a
  /// file without one).
  void put_xmp_before_images() {
    const std::string_view packet = xmp_packet_to_write(rs_);
    if (packet.empty() || tally_.xmp_written) return;
    write_xmp_extension(copy_, packet);
    tally_.xmp_written = true;
  }

  /// Under --append: the source's comment is copied, and behind its last
  /// one the run's comment is written.
  ChainUse append_after_last_comment() {
    ++tally_.comments_after;
    if (++comments_copied_ < comments_in_source_) return ChainUse::kCopy;
    const std::uint8_t introducer[] = {kExtensionIntroducer, kCommentLabel};
    copy_.write(introducer, sizeof introducer);
    reader_.move_chain(&copy_);
    if (!comment_seen_)
      count_inserted(put_comments(rs_.comment_insertion(), copy_));
    comment_seen_ = true;
    return ChainUse::kTaken;
  }

  /// The screen says the file is no valid GIF, as at an early end, and the
  /// next placed message goes below what is said; in place the source is
  /// kept as it is, a copy holds the blocks before the byte.
  void stop_at_unexpected_byte(std::uint8_t byte) {
    stopped_ = true;
    rs_.con.print(" \nInvalid GIF format.\n");
    rs_.mark_warned();
    const std::string what = unexpected_byte(byte, reader_.offset() - 1);
    if (rs_.in_place) {
      keep_source_as_it_is(rs_, what);
    } else {
      rs_.list_file_problem(rs_.source_file.name(),
                            what + "; the copy holds what came before it");
    }
    rs_.store_cursor();
  }

  FileWork& rs_;
  BlockTransfer& reader_;
  GifSink& copy_;
  /// Under --append, the comments the source holds, and those copied so
  /// far.
  int comments_in_source_;
  int comments_copied_ = 0;
  DestinationCount& count_;
  DryRunOutcome tally_;
  bool comment_seen_ = false;
  bool opened_ = false;
  bool stopped_ = false;
  /// The first stray byte other than zero that a copy met, named.
  std::string first_stray_;
};

/// A quiet walk of the source that counts its comments, as the copy's walk
/// will meet them; nothing is shown or written.
class CommentCount : public GifConsumer {
 public:
  /// facts: where the walk's reader puts the header it reads.
  explicit CommentCount(const GifHeaderFacts& facts) : facts_(facts) {}
  bool on_header(std::uint8_t* /*header*/, long /*got*/) override {
    return has_gif_signature(facts_);
  }
  ChainUse on_extension(std::uint8_t label) override {
    if (label == kCommentLabel) ++count_;
    return ChainUse::kSkip;
  }
  void on_cut_short() override {}
  int count() const { return count_; }

 private:
  const GifHeaderFacts& facts_;
  int count_ = 0;
};

/// Under --append, the comments of the open source, counted by a walk of
/// its own that leaves it where it began; -1 (after the line) when it
/// cannot be read again from its start.
int count_comments_for_append(FileWork& rs) {
  if (!rs.append) return 0;
  TransferParts parts = rs.transfer_parts();
  // The copy's walk shows the progress; this one passes quietly.
  parts.progress_line = nullptr;
  BlockTransfer transfer(parts, rs);
  CommentCount count(rs);
  walk_gif(transfer, count);
  if (rs.disk.seek(rs.shandle, 0) == 0) return count.count();
  rs.report_file_problem(
      rs.source_file.name(),
      "cannot be read again for --append: " + rs.disk.last_error());
  rs.mark_failed();
  return -1;
}

/// The dry run's line for the file whose copy was counted: unchanged when,
/// in place, the copy is its bytes as they stand or it is kept as it is.
void report_dry_run(FileWork& rs, const DryRunOutcome& tally,
                    DestinationCount& count, const BlockTransfer& transfer) {
  DryRunOutcome outcome = tally;
  outcome.name = rs.dest_file.name();
  const bool dropped = rs.dhandle == -1;
  outcome.unchanged = rs.in_place && (dropped || count.same_as_compared());
  // A pipe tells no length: the bytes the walk read are its size then.
  const long length = rs.disk.length(rs.shandle);
  outcome.source_bytes =
      length > 0 ? static_cast<std::uint64_t>(length) : transfer.offset();
  outcome.copy_bytes = count.bytes();
  rs.goto_remembered();
  rs.results().print(dry_run_line(outcome).c_str());
  rs.store_cursor();
}

/// Opens the source; standard input under --append as a source that can
/// be read twice.
Handle open_create_source(FileWork& rs) {
  if (rs.append && rs.stdin_source)
    return rs.disk.open_standard_input_to_reread();
  return open_source(rs.disk, rs.source_file.name(), rs.stdin_source);
}

/// Closes both files and empties the destination name. The destination is
/// closed (and checked) while dest_file still names it for the disk-full
/// message.
void clean_up(FileWork& rs) {
  if (rs.dry_run) {
    close_dry_run_dest(rs);
  } else if (rs.dhandle != -1) {
    close_dest(rs);
  }
  close_source(rs.disk, rs.shandle);
  rs.dest_file.clear();
}

}  // namespace

void write_newgif(FileWork& rs) {
  if (!derive_dest_name(rs)) return;
  print_status_line(rs);
  if (!settle_text_file_name(rs)) return;
  if (names_an_input(rs)) {
    warn_cannot_overwrite(rs.output_guard());
    rs.list_file_problem(rs.dest_file.name(), kInputNotWrittenOver);
    return;
  }
  if (!claim_output_name(rs.output_guard(), rs.source_file.name())) return;
  rs.shandle = open_create_source(rs);
  if (rs.shandle == -1) {
    rs.report_failed_open(kSourceOpenFailed, rs.source_file.name());
    return;
  }
  if (!confirm_claim_on_open(rs.output_guard(), rs.shandle,
                             rs.source_file.name())) {
    close_source(rs.disk, rs.shandle);
    return;
  }
  const int comments_in_source = count_comments_for_append(rs);
  if (comments_in_source < 0) {
    close_source(rs.disk, rs.shandle);
    return;
  }
  BlockTransfer transfer(rs.transfer_parts(), rs);
  DestinationCount count(rs.disk);
  CopyDestination destination(rs.disk, rs, rs.con, rs.output_name());
  CreateCopy copy(rs, transfer, destination, comments_in_source, count);
  walk_gif(transfer, copy, &destination);
  if (copy.opened()) {
    if (rs.dry_run) report_dry_run(rs, copy.tally(), count, transfer);
    clean_up(rs);
  } else {
    close_source(rs.disk, rs.shandle);
  }
}
