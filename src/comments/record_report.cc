/*
 * Turns the current file into one JSON line: the file is walked into a record, its faults go into
 * the run's flags, and the record is then filtered, counted, converted and printed. Flags are set
 * before the filter, so a file that is not listed still affects them.
 */
#include "comments/record_report.h"

#include <string>

#include "base/charset.h"
#include "comments/info_report.h"
#include "comments/search.h"
#include "gif/block_transfer.h"
#include "gif/gif_record.h"
#include "run/run_state.h"

namespace {

bool is_listed(RunState& rs, const GifRecord& record) {
  // A record with an error is listed whatever the search, though report_record leaves it out of
  // foundcount.
  if (!record.error.empty()) return true;
  if (rs.commfunc == kFind) {
    for (const std::string& comment : record.comments) {
      if (folded_text_holds(rs, comment)) return true;
    }
    return false;
  }
  return rs.search_text.empty() ||
         size_text_holds(rs, record.width, record.height);
}

void note_status(RunState& rs, const GifRecord& record) {
  if (record.error.empty()) {
    if (record.truncated) rs.warn_flag = 1;
  } else if (record.error == kNotAGif) {
    rs.warn_flag = 1;
  } else {
    rs.err_flag = 1;
  }
}

/// The record of the current file: by its name, or of standard input.
GifRecord current_record(RunState& rs) {
  const std::string_view file = rs.source_file.name();
  const Handle source = open_source(rs);
  if (source < 0) return failed_record(file, rs.disk.last_error());
  GifRecord record = walk_gif_record(rs.disk, source, file);
  rs.disk.close(source);
  return record;
}

}  // namespace

void report_record(RunState& rs) {
  GifRecord record = current_record(rs);
  note_status(rs, record);
  // The filter comes before the conversion below because folded_text_holds decodes the comments
  // itself; converted text would be decoded twice.
  if (!is_listed(rs, record)) return;
  if (record.error.empty()) ++rs.foundcount;
  // With --charset the comments go out as text, each converted whole.
  if (rs.charset_given != 0) {
    for (std::string& comment : record.comments) {
      comment = utf8_string_of(rs.charset, comment);
    }
  }
  std::string line;
  append_record_json(line, record);
  rs.results().print(line);
}
