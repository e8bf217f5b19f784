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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  const std::string gif = ws.at("A.GIF");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Every record is pointed at the workspace's GIF; the first line that is
  // no record goes in as it is, and ends the list.
  std::string list;
  std::optional<std::vector<std::string>> expected;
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
    if (record.comments) expected = without_empty(*record.comments);
    list += record_line(gif, record) + "\n";
  }
  ws.write("A.GIF", reinterpret_cast<const std::uint8_t*>(kGif.data()),
           kGif.size());
  ws.write("LIST.JSONL", reinterpret_cast<const std::uint8_t*>(list.data()),
           list.size());
  // A line that is no record ends the run with status 2.
  const int status = ends_at_a_bad_line ? 2 : 0;
  fuzz::EndlessKeysScreen screen;
  fuzz::run(screen, {"/c", "--set-from", ws.at("LIST.JSONL")}, status);
  RealDisk disk;
  const GifRecord after = read_gif_record(disk, gif);
  const std::vector<std::string> wanted =
      expected.value_or(std::vector<std::string>{"old"});
  if (after.comments != wanted) fuzz::fail("the GIF's comments are not set");
  std::string once;
  std::string twice;
  ws.read("A.GIF", once);
  fuzz::run(screen, {"/c", "--set-from", ws.at("LIST.JSONL")}, status);
  ws.read("A.GIF", twice);
  if (once != twice) fuzz::fail("the same records again changed the GIF");
  ws.expect_only({"A.GIF", "LIST.JSONL"});
  return 0;
}
