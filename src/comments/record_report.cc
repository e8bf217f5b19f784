#include "comments/record_report.h"

#include <string>

#include "comments/info_report.h"
#include "comments/search.h"
#include "gif/gif_record.h"
#include "run/run_state.h"

namespace {

bool is_listed(RunState& rs, const GifRecord& record) {
  if (!record.error.empty()) return true;
  if (rs.commfunc == kFind) {
    for (const std::string& comment : record.comments) {
      if (folded_text_holds(rs, comment)) return true;
    }
    return false;
  }
  return rs.dest_file.empty() ||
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

}  // namespace

void report_record(RunState& rs) {
  const GifRecord record = read_gif_record(rs.disk, rs.source_file.name());
  note_status(rs, record);
  if (!is_listed(rs, record)) return;
  if (record.error.empty()) ++rs.foundcount;
  std::string line;
  append_record_json(line, record);
  rs.con.print(line);
}
