#include "comments/comment_display.h"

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

/// Shows a prompt at its fixed place, takes one key, and blanks the prompt.
void prompt(RunState& rs, const char* format) {
  rs.con.gotoxy(kPromptColumn, kPromptRow);
  rs.con.printf(format, rs.sfile.c_str(), rs.sext.c_str());
  rs.con.flush();
  rs.con.getch();
  rs.con.gotoxy(kPromptColumn, kPromptRow);
  rs.con.print(kErasingLine);
}

/// Shows one stretch of the text, pausing before the 23rd carriage return
/// since the last pause; linecount goes on from one stretch to the next.
void page_stretch(RunState& rs, std::string_view text, int& linecount) {
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || ++linecount != kLinesPerPage) continue;
    linecount = 0;
    rs.con.print(text.substr(shown, i - shown));
    shown = i;
    prompt(rs, "<Comments for: %s%s - Press a key for more...>");
  }
  rs.con.print(text.substr(shown));
}

/// The pager: a cleared screen, the text with its pauses, the end prompt.
void page_comment(RunState& rs) {
  rs.con.clrscr();
  int linecount = 0;
  CommentChain chain(rs);
  for (std::string_view stretch; chain.next(stretch);) {
    page_stretch(rs, stretch, linecount);
  }
  prompt(rs, "<End of Comments for %s%s - Press a key>");
  rs.store_cursor();
}

/// On a pipe or file the text goes straight through; a line end of its own
/// keeps the comments of one run apart.
void show_plain(RunState& rs) {
  char last = '\0';
  CommentChain chain(rs);
  for (std::string_view stretch; chain.next(stretch);) {
    rs.con.print(stretch);
    last = stretch.back();
  }
  if (last != '\n') rs.con.print("\n");
}

/// A write to the text file that falls short ends the run as a full disk.
void write_text(RunState& rs, const void* bytes, std::size_t count) {
  long written = rs.disk.write(rs.thandle, bytes, count);
  if (written >= 0 && static_cast<std::size_t>(written) == count) return;
  rs.disk.close(rs.thandle);
  rs.thandle = -1;
  disk_full(rs);
}

/// The text file of this source, open and empty: created at the first
/// comment, emptied at every later one, so that it ends up holding the last.
/// False (after the message) when it cannot be created.
bool start_text_file(RunState& rs) {
  if (rs.thandle != -1) {
    if (rs.disk.empty_file(rs.thandle) != 0) disk_full(rs);
    return true;
  }
  rs.thandle = rs.disk.create(rs.dest_file.name());
  if (rs.thandle != -1) return true;
  rs.report_failed_open("\n\nError opening destination text file",
                        rs.dest_file.name());
  return false;
}

/// Writes the comment's bytes and its 0x1A to the text file.
void extract_comment(RunState& rs) {
  if (!start_text_file(rs)) {
    bypass_comments(rs);
    return;
  }
  CommentChain chain(rs);
  for (std::string_view stretch; chain.next(stretch);) {
    write_text(rs, stretch.data(), stretch.size());
  }
  write_text(rs, &kCtrlZ, 1);
}

}  // namespace

void get_comments(RunState& rs) {
  if (rs.commfunc != kDisplay) {
    extract_comment(rs);
  } else if (rs.con.plain()) {
    show_plain(rs);
  } else {
    page_comment(rs);
  }
}

void close_text_file(RunState& rs) {
  if (rs.thandle == -1) return;
  Handle handle = rs.thandle;
  rs.thandle = -1;
  if (rs.disk.close(handle) != 0) disk_full(rs);
}
