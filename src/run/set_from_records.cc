#include "run/set_from_records.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gif/gif_record.h"
#include "gif/set_record.h"
#include "gif/xmp_packet.h"
#include "run/escape_key.h"
#include "run/listed_files.h"
#include "run/name_list.h"
#include "run/run_progress.h"
#include "run/run_state.h"
#include "run/visits.h"

namespace {

constexpr std::string_view kStandardInput = "-";

/// Compares, as a walk meets them, the file's comments with the ones a
/// record gives (when it gives some), and its XMP packets with the one it
/// gives or with none (when it sets "xmp"), without holding the file's; the
/// walk ends at the first difference.
class RecordCompare : public WalkListener {
 public:
  RecordCompare(const std::vector<std::string>* comments,
                const std::string* xmp_packet, bool removes_xmp)
      : comments_(comments),
        xmp_packet_(xmp_packet),
        compares_xmp_(xmp_packet != nullptr || removes_xmp) {}

  bool comment(CommentLook& chain) override {
    if (comments_ == nullptr) return WalkListener::comment(chain);
    if (next_comment_ == comments_->size()) {
      differ_ = true;
      return chain.read(nullptr);
    }
    const std::string_view want = (*comments_)[next_comment_++];
    std::size_t at = 0;
    const bool whole = chain.read(
        [&](std::string_view piece) { compare_piece(want, piece, at); });
    if (at != want.size()) differ_ = true;
    return whole;
  }
  /// The packet as --json gives it, the magic trailer left out.
  bool xmp(CommentLook& chain) override {
    if (!compares_xmp_) return WalkListener::xmp(chain);
    // A second packet, or one where none is to be: the copy leaves it out.
    if (xmp_packet_ == nullptr || packet_seen_) {
      differ_ = true;
      return chain.read(nullptr);
    }
    packet_seen_ = true;
    const std::string_view want = *xmp_packet_;
    std::size_t at = 0;
    XmpPacketText text;
    const auto compare = [&](std::string_view part) {
      compare_piece(want, part, at);
    };
    const bool whole = chain.read_with_sizes(
        [&](std::string_view part) { text.feed(part, compare); });
    text.finish(compare);
    if (at != want.size()) differ_ = true;
    return whole;
  }
  bool done() const override { return differ_; }

  /// After the walk: true when the file holds the very comments and XMP.
  bool same() const {
    if (differ_) return false;
    if (comments_ != nullptr && next_comment_ != comments_->size())
      return false;
    return xmp_packet_ == nullptr || packet_seen_;
  }

 private:
  /// Compares piece with want from at on, and moves at past it.
  void compare_piece(std::string_view want, std::string_view piece,
                     std::size_t& at) {
    if (differ_) return;
    differ_ = want.substr(std::min(at, want.size()), piece.size()) != piece;
    at += piece.size();
  }

  const std::vector<std::string>* comments_;
  const std::string* xmp_packet_;
  bool compares_xmp_;
  std::size_t next_comment_ = 0;
  bool packet_seen_ = false;
  bool differ_ = false;
};

/// The list's name as the picnote: lines show it.
std::string list_name(const RunSettings& rs) {
  return rs.set_from == kStandardInput ? std::string("(stdin)") : rs.set_from;
}

/// Ends the run at a line that is no record, after the line saying so.
void refuse_line(RunState& rs, std::size_t line, const std::string& why) {
  rs.report_file_problem(list_name(rs) + ":" + std::to_string(line), why);
  rs.some_file_failed = true;
}

/// Visits the record's file, or passes it over when it holds the record.
void visit_record(RunState& rs, Visits& visits, const SetRecord& record) {
  progress_files_found(rs.progress_line, 1, false);
  FileJob job;
  if (!take_listed_name(rs, record.file, job)) {
    progress_file_passed_over(rs.progress_line);
    return;
  }
  visits.before_looking_at(record.file);
  job.index = ++rs.filecount;
  job.set_comments = record.comments;
  // --xmp gives the packet of a record that leaves "xmp" out.
  job.set_xmp_packet = record.xmp_packet;
  if (!record.xmp_packet && !record.removes_xmp && !rs.xmp_packet.empty())
    job.set_xmp_packet = rs.xmp_packet;
  job.set_removes_xmp = record.removes_xmp;
  visits.visit(std::move(job));
}

}  // namespace

bool holds_its_record(FileWork& rs) {
  const std::string name(rs.source_file.name());
  const Handle handle = rs.disk.open_read(name);
  if (handle == -1) return false;
  RecordCompare compare(rs.set_comments, rs.set_xmp_packet, rs.set_removes_xmp);
  const GifRecord facts = walk_gif_record(rs.disk, handle, name, &compare);
  rs.disk.close(handle);
  if (facts.failure.failed() || facts.truncated) return false;
  return compare.same();
}

void visit_set_records(RunState& rs, Visits& visits) {
  const Handle list = rs.set_from == kStandardInput
                          ? rs.disk.open_standard_input()
                          : rs.disk.open_read(rs.set_from);
  if (list == -1) {
    rs.report_file_problem(list_name(rs), rs.disk.last_error());
    rs.some_file_failed = true;
    return;
  }
  NameList lines(rs.disk, list, '\n');
  SetRecord record;
  std::string line;
  while (lines.next(line)) {
    const std::string why = read_set_record(line, record);
    if (!why.empty()) {
      refuse_line(rs, lines.line_number(), why);
      break;
    }
    visit_record(rs, visits, record);
    if (check_for_escape(rs)) break;
  }
  if (lines.failed()) {
    rs.report_file_problem(list_name(rs), rs.disk.last_error());
    rs.some_file_failed = true;
  }
  rs.disk.close(list);
}
