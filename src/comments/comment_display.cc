#include "comments/comment_display.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "comments/decoded_comment.h"
#include "comments/gather.h"
#include "comments/pager_lines.h"
#include "comments/terminal_pager.h"
#include "gif/block_transfer.h"
#include "gif/overwrite_guard.h"
#include "run/run_state.h"

namespace {

/// The column the pager's prompts start in; they stand on the screen's
/// second-to-last row, and a page holds two line ends fewer than the screen
/// has rows (23 on 80x25).
constexpr int kPromptColumn = 14;
/// Blanks over a prompt (columns 14 to 71 on 80 columns).
constexpr std::size_t kErasingBlanks = 58;
constexpr std::uint8_t kCtrlZ = 0x1A;

/// Line ends a page holds on the screen as it is now.
int page_lines(Console& con) {
  return std::max(1, con.rows() - 2);
}

/// Shows a prompt on the second-to-last row, takes one key, and blanks the
/// prompt; the newline after the blanks leaves the cursor on the last row.
void prompt(RunState& rs, const char* format) {
  const int row = std::max(1, rs.con.rows() - 1);
  rs.con.move_cursor(kPromptColumn, row);
  rs.con.printf(format, rs.sfile.c_str(), rs.sext.c_str());
  rs.con.flush();
  rs.con.wait_for_key();
  // Blanks that ran past the row's end would wrap onto the last row and wipe
  // the line standing there.
  const int room = std::max(0, rs.con.columns() - (kPromptColumn - 1));
  std::string erasing(std::min(kErasingBlanks, static_cast<std::size_t>(room)),
                      ' ');
  erasing += '\n';
  rs.con.move_cursor(kPromptColumn, row);
  rs.con.print(erasing);
}

/// Shows one stretch of the text, pausing before each line end that fills a
/// page; lines carries the count from one stretch to the next.
void page_stretch(RunState& rs, std::string_view text, PagerLines& lines) {
  std::string shown;
  for (;;) {
    const std::size_t taken = lines.take(text, page_lines(rs.con), shown);
    rs.con.print(shown);
    shown.clear();
    if (taken == text.size()) return;
    text.remove_prefix(taken);
    prompt(rs, "<Comments for: %s%s - Press a key for more...>");
  }
}

/// The pager: a cleared screen, the text with its pauses, the end prompt.
void page_comment(RunState& rs) {
  rs.con.clear_screen();
  PagerLines lines;
  DecodedComment chain(rs);
  for (std::string_view stretch; chain.next(stretch);) {
    page_stretch(rs, stretch, lines);
  }
  std::string shown;
  lines.finish(shown);
  rs.con.print(shown);
  prompt(rs, "<End of Comments for %s%s - Press a key>");
  rs.store_cursor();
}

/// On a pipe or file the text goes straight through; a line end of its own
/// keeps the comments of one run apart.
void show_plain(RunState& rs) {
  char last = '\0';
  DecodedComment chain(rs);
  for (std::string_view stretch; chain.next(stretch);) {
    rs.results().print(stretch);
    last = stretch.back();
  }
  if (last != '\n') rs.results().print("\n");
}

/// A write to the text file that falls short ends the run as a full disk.
void write_text(RunState& rs, const void* bytes, std::size_t count) {
  long written = rs.disk.write(rs.thandle, bytes, count);
  if (written >= 0 && static_cast<std::size_t>(written) == count) return;
  rs.disk.close(rs.thandle);
  rs.thandle = -1;
  disk_full(rs.con, rs.output_name());
}

/// The text file of this source, open and empty: created at the first
/// comment, emptied at every later one, so that it ends up holding the last.
/// False (after the message) when it cannot be created.
bool start_text_file(RunState& rs) {
  if (rs.thandle != -1) {
    if (rs.disk.empty_file(rs.thandle) != 0)
      disk_full(rs.con, rs.output_name());
    return true;
  }
  // On standard output the text is held to the end, so that only the last
  // comment goes out, as a text file ends up holding it.
  if (rs.text_file_kept) return false;
  rs.thandle =
      rs.stdout_dest
          ? rs.disk.create_standard_output(true)
          : rs.disk.create_guarded(
                rs.extract_file.name(), rs.shandle,
                output_replace_rule(rs.overwrite_settings(), rs.shandle, -1));
  if (rs.thandle != -1) return true;
  if (const KeptFile kept = rs.disk.last_kept(); kept != KeptFile::kNone) {
    // Said once: the comments after this one are passed by as well.
    rs.text_file_kept = true;
    rs.goto_remembered();
    warn_kept_file(rs.output_guard(), kept);
    return false;
  }
  rs.report_failed_open(kTextFileOpenFailed, rs.extract_file.name());
  return false;
}

/// Writes the comment's bytes and its 0x1A to the text file.
void extract_comment(RunState& rs) {
  if (!start_text_file(rs)) {
    bypass_comments(rs.transfer_parts());
    return;
  }
  CommentChain chain(rs);
  for (std::string_view stretch; chain.next(stretch);) {
    write_text(rs, stretch.data(), stretch.size());
  }
  // A text on standard output is taken by scripts as it stands.
  if (!rs.stdout_dest) write_text(rs, &kCtrlZ, 1);
}

}  // namespace

void get_comments(RunState& rs) {
  if (rs.command != Command::kDisplay) {
    extract_comment(rs);
  } else if (rs.con.plain()) {
    show_plain(rs);
  } else if (rs.con.fits_pages_to_screen()) {
    page_comment_on_screen(rs);
  } else {
    page_comment(rs);
  }
}

void close_text_file(RunState& rs) {
  if (rs.thandle == -1) return;
  Handle handle = rs.thandle;
  rs.thandle = -1;
  if (rs.disk.close(handle) == 0) return;
  // The name was taken, or its file switched, while the text was written.
  if (const KeptFile kept = rs.disk.last_kept(); kept != KeptFile::kNone) {
    rs.goto_remembered();
    warn_kept_file(rs.output_guard(), kept);
    return;
  }
  disk_full(rs.con, rs.output_name());
}
