#include "comments/comment_display.h"

#include <cstring>
#include <string_view>

#include "comments/gather.h"
#include "gif/block_transfer.h"
#include "run/run_state.h"

namespace {

/// Carriage returns shown between two pauses of the pager.
constexpr int kLinesPerPage = 23;
/// Where the pager's prompts stand.
constexpr int kPromptColumn = 14;
constexpr int kPromptRow = 24;
/// Blanks over a prompt, and the newline that leaves the cursor on row 25.
constexpr const char* kErasingLine =
    "                                                          \n";
constexpr std::uint8_t kCtrlZ = 0x1A;

std::string_view gathered_text(const RunState& rs) {
  return {rs.comment, std::strlen(rs.comment)};
}

/// Shows a prompt at its fixed place, takes one key, and blanks the prompt.
void prompt(RunState& rs, const char* format) {
  rs.con.gotoxy(kPromptColumn, kPromptRow);
  rs.con.printf(format, rs.sfile.c_str(), rs.sext.c_str());
  rs.con.flush();
  rs.con.getch();
  rs.con.gotoxy(kPromptColumn, kPromptRow);
  rs.con.print(kErasingLine);
}

/// The pager: a cleared screen, a pause before the 23rd carriage return since
/// the last one, and the end prompt.
void page_comment(RunState& rs) {
  rs.con.clrscr();
  std::string_view text = gathered_text(rs);
  int linecount = 0;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || ++linecount != kLinesPerPage) continue;
    linecount = 0;
    rs.con.print(text.substr(shown, i - shown));
    shown = i;
    prompt(rs, "<Comments for: %s%s - Press a key for more...>");
  }
  rs.con.print(text.substr(shown));
  prompt(rs, "<End of Comments for %s%s - Press a key>");
  rs.store_cursor();
}

/// On a pipe or file the text goes straight through; a line end of its own
/// keeps the comments of one run apart.
void show_plain(RunState& rs) {
  std::string_view text = gathered_text(rs);
  rs.con.print(text);
  if (text.empty() || text.back() != '\n') rs.con.print("\n");
}

/// A write to the text file that falls short ends the run as a full disk.
void write_text(RunState& rs, const void* bytes, std::size_t count) {
  long written = rs.disk.write(rs.thandle, bytes, count);
  if (written >= 0 && static_cast<std::size_t>(written) == count) return;
  rs.disk.close(rs.thandle);
  rs.thandle = -1;
  disk_full(rs);
}

/// Writes the gathered text and its 0x1A to the created text file, closes it.
void write_text_file(RunState& rs) {
  std::string_view text = gathered_text(rs);
  write_text(rs, text.data(), text.size());
  write_text(rs, &kCtrlZ, 1);
  Handle handle = rs.thandle;
  rs.thandle = -1;
  if (rs.disk.close(handle) != 0) disk_full(rs);
}

}  // namespace

void get_comments(RunState& rs) {
  gather_comments(rs);
  if (rs.commfunc == kDisplay) {
    if (rs.con.plain()) {
      show_plain(rs);
    } else {
      page_comment(rs);
    }
  } else {
    rs.thandle = rs.disk.create(rs.dest_file.name(), rs.shandle);
    if (rs.thandle < 0) {
      rs.report_failed_open("\n\nError opening destination text file");
      return;
    }
    write_text_file(rs);
  }
  if (rs.comment_length >= kCommentLimit) {
    rs.con.print("Comments truncated at 4000 characters.");
  }
}
