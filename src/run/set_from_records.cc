#include "run/set_from_records.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gif/gif_record.h"
#include "gif/set_record.h"
#include "run/file_loop.h"
#include "run/listed_files.h"
#include "run/name_list.h"
#include "run/run_progress.h"
#include "run/run_state.h"

namespace {

constexpr std::string_view kStandardInput = "-";

/// Compares, as a walk meets them, the file's comments with the ones a
/// record gives, without holding the file's; the walk ends at the first
/// difference.
class CommentsCompare : public WalkListener {
 public:
  explicit CommentsCompare(const std::vector<std::string>& wanted)
      : wanted_(wanted) {}

  bool comment(CommentLook& chain) override {
    if (next_ == wanted_.size()) {
      differ_ = true;
      return chain.read(nullptr);
    }
    const std::string_view want = wanted_[next_++];
    std::size_t at = 0;
    const bool whole = chain.read([&](std::string_view piece) {
      if (differ_) return;
      differ_ = want.substr(at, piece.size()) != piece;
      at += piece.size();
    });
    if (at != want.size()) differ_ = true;
    return whole;
  }
  bool done() const override { return differ_; }

  /// After the walk: true when the file holds the very comments.
  bool same() const { return !differ_ && next_ == wanted_.size(); }

 private:
  const std::vector<std::string>& wanted_;
  std::size_t next_ = 0;
  bool differ_ = false;
};

/// The list's name as the picnote: lines show it.
std::string list_name(const RunState& rs) {
  return rs.set_from == kStandardInput ? std::string("(stdin)") : rs.set_from;
}

/// Ends the run at a line that is no record, after the line saying so.
void refuse_line(RunState& rs, std::size_t line, const std::string& why) {
  rs.report_file_problem(list_name(rs) + ":" + std::to_string(line), why);
  rs.some_file_failed = true;
}

/// Visits the record's file, or passes it over when it holds the record.
void visit_record(RunState& rs, const SetRecord& record) {
  progress_files_found(rs, 1, false);
  if (!take_listed_name(rs, record.file)) {
    progress_file_passed_over(rs);
    return;
  }
  before_looking_at(rs, record.file);
  ++rs.filecount;
  rs.set_comments = record.comments ? &*record.comments : nullptr;
  visit_in_turn(rs);
  rs.set_comments = nullptr;
}

}  // namespace

bool holds_its_record(RunState& rs) {
  const std::string name(rs.source_file.name());
  const Handle handle = rs.disk.open_read(name);
  if (handle == -1) return false;
  static const std::vector<std::string> kNone;
  CommentsCompare compare(rs.set_comments ? *rs.set_comments : kNone);
  const GifRecord facts = walk_gif_record(rs.disk, handle, name,
                                          rs.set_comments ? &compare : nullptr);
  rs.disk.close(handle);
  if (!facts.error.empty() || facts.truncated) return false;
  return !rs.set_comments || compare.same();
}

bool takes_records(const RunState& rs) {
  return !rs.set_from.empty();
}

void visit_set_records(RunState& rs) {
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
    visit_record(rs, record);
    if (check_for_escape(rs)) break;
  }
  if (lines.failed()) {
    rs.report_file_problem(list_name(rs), rs.disk.last_error());
    rs.some_file_failed = true;
  }
  rs.disk.close(list);
}
