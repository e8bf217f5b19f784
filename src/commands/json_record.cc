#include "commands/json_record.h"

#include <optional>
#include <string>

#include "base/charset.h"
#include "commands/file_work.h"
#include "comments/info_report.h"
#include "comments/search.h"
#include "comments/xmp_search.h"
#include "gif/gif_record.h"
#include "gif/record_json.h"
#include "gif/sub_block_stretches.h"
#include "gif/xmp_packet.h"

namespace {

/// Find: a file is listed when one of the texts --search-in names holds the
/// search string: a comment, the first XMP packet, a plain text.
class FindChoice : public RecordChoice {
 public:
  explicit FindChoice(FileWork& rs) : rs_(rs) {}

  bool comment(CommentLook& chain) override {
    if (found_ || !rs_.search_in.comments) return chain.read(nullptr);
    return search_text(chain);
  }
  bool plain_text(CommentLook& chain) override {
    if (found_ || !rs_.search_in.plain_text) return chain.read(nullptr);
    return search_text(chain);
  }
  bool xmp(CommentLook& chain) override {
    if (found_ || !rs_.search_in.xmp || xmp_seen_) return chain.read(nullptr);
    xmp_seen_ = true;
    XmpTextSearch search(rs_.search_string());
    XmpPacketText text;
    const auto to_search = [&](std::string_view part) { search.feed(part); };
    const bool whole = chain.read_with_sizes(
        [&](std::string_view part) { text.feed(part, to_search); });
    text.finish(to_search);
    found_ = search.found();
    return whole;
  }
  bool chosen(const GifRecord&) override { return found_; }

 private:
  bool search_text(CommentLook& chain) {
    FoldedTextSearch search(rs_.search_string());
    // Fed the stretches /f reads, so that --charset=auto decides alike.
    SubBlockStretches stretches;
    const auto feed = [&](std::string_view stretch) { search.feed(stretch); };
    const bool whole =
        chain.read([&](std::string_view part) { stretches.feed(part, feed); });
    stretches.finish(feed);
    found_ = search.found();
    return whole;
  }

  FileWork& rs_;
  bool found_ = false;
  bool xmp_seen_ = false;
};

/// Info: every file, or with a search string the files whose size text
/// holds it.
class InfoChoice : public RecordChoice {
 public:
  explicit InfoChoice(FileWork& rs) : rs_(rs) {}

  bool chosen(const GifRecord& facts) override {
    return rs_.search_text.empty() ||
           size_text_holds(rs_.search_text.view(), facts.width, facts.height);
  }

 private:
  FileWork& rs_;
};

/// The status, and the picnote: line of a file the record tells of a
/// problem with, in the words the other commands use for it.
void note_status(FileWork& rs, const std::string& file,
                 const GifRecord& record) {
  if (!record.failure.failed()) {
    if (!record.truncated) return;
    rs.list_file_problem(file, "ends before its trailer");
    rs.mark_warned();
  } else if (record.failure.kind == FailureKind::kNotAGif) {
    rs.list_file_problem(file, "not a GIF file");
    rs.mark_warned();
  } else {
    rs.list_file_problem(file, record.failure.reason());
    rs.mark_failed();
  }
}

/// The current file for two looks: by its name, or standard input, which is
/// copied aside first when it cannot seek.
Handle open_to_reread(FileWork& rs) {
  if (rs.stdin_source) return rs.disk.open_standard_input_to_reread();
  return rs.disk.open_read(rs.source_file.name());
}

}  // namespace

void report_record(FileWork& rs) {
  const std::string file(rs.source_file.name());
  const JsonSink sink = [&](std::string_view text) {
    rs.results().print(text);
  };
  const Handle source = open_to_reread(rs);
  if (source < 0) {
    const GifRecord failed = failed_record(file, rs.disk.failure_of(file));
    note_status(rs, file, failed);
    write_failed_record_json(file, failed.failure.reason(), sink);
    return;
  }
  FindChoice find(rs);
  InfoChoice info(rs);
  RecordChoice& choice =
      rs.command == Command::kFind ? static_cast<RecordChoice&>(find) : info;
  // With --charset the comments go out as text, each piece converted as the
  // walk reads it.
  std::optional<Charset> comments_as;
  if (rs.charset_given) comments_as = rs.charset;
  const RecordOutcome outcome =
      write_record_json(rs.disk, source, file, choice, sink, comments_as);
  rs.disk.close(source);
  note_status(rs, file, outcome.facts);
  if (outcome.written && !outcome.facts.failure.failed()) ++rs.file_found;
  if (outcome.second_look.failed()) {
    rs.report_file_problem(file, outcome.second_look.reason());
    rs.mark_failed();
  }
}
