// The records of /c --set-from on arbitrary bytes as the list, one record a
// line: a record that reads back writes the same record when written again
// as --json writes it; the run, with each record's file made the one GIF
// of the workspace, leaves that GIF holding the comments of the last record
// that gives some (the empty ones left out), before the first line that is
// no record; and the same list once more changes no byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "fuzz/fuzz_harness.h"
#include "gif/gif_record.h"
#include "gif/set_record.h"
#include "platform/real_disk.h"

namespace {

/// A GIF89a of one pixel with the comment "old".
const std::string kGif = std::string(
    "GIF89a\x01\x00\x01\x00\x00\x00\x00"
    "\x21\xFE\x03old\x00"
    "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00"
    "\x3B",
    36);

/// The record as one line of JSON, written as --json writes its values.
std::string record_line(std::string_view file, const SetRecord& record) {
  std::string line = "{\"file\":";
  append_json_text(line, file);
  if (record.comments) {
    line += ",\"comments\":[";
    for (std::size_t i = 0; i < record.comments->size(); ++i) {
      if (i > 0) line += ',';
      append_json_text(line, (*record.comments)[i]);
    }
    line += ']';
  }
  return line + "}";
}

/// Reads the line; a record read must come back the same from its own
/// line.
bool read_checked(std::string_view line, SetRecord& record) {
  if (!read_set_record(line, record).empty()) return false;
  if (record.file.empty() || record.file.find('\0') != std::string::npos)
    fuzz::fail("a record names no file, or one with a zero byte");
  SetRecord again;
  if (!read_set_record(record_line(record.file, record), again).empty() ||
      again.file != record.file || again.comments != record.comments) {
    fuzz::fail("a record written again reads otherwise");
  }
  return true;
}

std::vector<std::string> without_empty(const std::vector<std::string>& all) {
  std::vector<std::string> kept;
  for (const std::string& text : all)
    if (!text.empty()) kept.push_back(text);
  return kept;
}

/// What a run of the records makes of a file holding comments: a record
/// with the comments the file holds (or none) leaves it as it is; the first
/// that changes it writes it; a later one that would change it again is
/// refused (the file was written earlier in the run, and a run never takes
/// its own output for a source).
struct ListOutcome {
  std::vector<std::string> comments;
  bool writes = false;
  bool refused = false;
};

ListOutcome outcome_of(const std::vector<SetRecord>& records,
                       std::vector<std::string> comments) {
  ListOutcome outcome;
  for (const SetRecord& record : records) {
    if (!record.comments || *record.comments == comments) continue;
    if (outcome.writes) {
      outcome.refused = true;
      continue;
    }
    comments = without_empty(*record.comments);
    outcome.writes = true;
  }
  outcome.comments = std::move(comments);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  const std::string gif = ws.at("A.GIF");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Every record is pointed at the workspace's GIF; the first line that is
  // no record goes in as it is, and ends the list.
  std::string list;
  std::vector<SetRecord> records;
  bool ends_at_a_bad_line = false;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    SetRecord record;
    if (!read_checked(line, record)) {
      list.append(line).append("\n");
      ends_at_a_bad_line = !line.empty();
      if (ends_at_a_bad_line) break;
      continue;
    }
    list += record_line(gif, record) + "\n";
    records.push_back(std::move(record));
  }
  ws.write("A.GIF", reinterpret_cast<const std::uint8_t*>(kGif.data()),
           kGif.size());
  ws.write("LIST.JSONL", reinterpret_cast<const std::uint8_t*>(list.data()),
           list.size());
  fuzz::EndlessKeysScreen screen;
  RealDisk disk;
  std::vector<std::string> comments{"old"};
  // Twice: the second run starts from what the first left, under the same
  // rule; records the file holds leave its bytes as they are.
  for (int pass = 0; pass < 2; ++pass) {
    std::string before;
    ws.read("A.GIF", before);
    const ListOutcome outcome = outcome_of(records, comments);
    // A line that is no record ends the run with status 2, as does a
    // record refused.
    const int status = ends_at_a_bad_line || outcome.refused ? 2 : 0;
    fuzz::run(screen, {"/c", "--set-from", ws.at("LIST.JSONL")}, status);
    if (read_gif_record(disk, gif).comments != outcome.comments)
      fuzz::fail("the GIF's comments are not set");
    std::string after;
    ws.read("A.GIF", after);
    if (!outcome.writes && after != before)
      fuzz::fail("records the GIF holds changed it");
    comments = outcome.comments;
  }
  ws.expect_only({"A.GIF", "LIST.JSONL"});
  return 0;
}
