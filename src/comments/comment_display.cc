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
void prompt(const CommentShowing& showing, const char* format) {
  Console& con = showing.screen.con;
  const int row = std::max(1, con.rows() - 1);
  con.move_cursor(kPromptColumn, row);
  con.printf(format, showing.source_name.c_str(),
             showing.source_extension.c_str());
  con.flush();
  con.wait_for_key();
  // Blanks that ran past the row's end would wrap onto the last row and wipe
  // the line standing there.
  const int room = std::max(0, con.columns() - (kPromptColumn - 1));
  std::string erasing(std::min(kErasingBlanks, static_cast<std::size_t>(room)),
                      ' ');
  erasing += '\n';
  con.move_cursor(kPromptColumn, row);
  con.print(erasing);
}

/// Shows one stretch of the text, pausing before each line end that fills a
/// page; lines carries the count from one stretch to the next.
void page_stretch(const CommentShowing& showing, std::string_view text,
                  PagerLines& lines) {
  Console& con = showing.screen.con;
  std::string shown;
  for (;;) {
    const std::size_t taken = lines.take(text, page_lines(con), shown);
    con.print(shown);
    shown.clear();
    if (taken == text.size()) return;
    text.remove_prefix(taken);
    prompt(showing, "<Comments for: %s%s - Press a key for more...>");
  }
}

/// The pager: a cleared screen, the text with its pauses, the end prompt.
void page_comment(const CommentShowing& showing) {
  Console& con = showing.screen.con;
  con.clear_screen();
  PagerLines lines;
  DecodedComment chain(showing.source);
  for (std::string_view stretch; chain.next(stretch);) {
    page_stretch(showing, stretch, lines);
  }
  std::string shown;
  lines.finish(shown);
  con.print(shown);
  prompt(showing, "<End of Comments for %s%s - Press a key>");
  showing.screen.store_cursor();
}

/// On a pipe or file the text goes straight through; a line end of its own
/// keeps the comments of one run apart.
void show_plain(const CommentShowing& showing) {
  char last = '\0';
  DecodedComment chain(showing.source);
  for (std::string_view stretch; chain.next(stretch);) {
    showing.results.print(stretch);
    last = stretch.back();
  }
  if (last != '\n') showing.results.print("\n");
}

/// A write to the text file that falls short ends the run as a full disk.
void write_text(const CommentExtraction& extraction, const void* bytes,
                std::size_t count) {
  const OutputGuard& guard = extraction.guard;
  long written = guard.disk.write(extraction.text_handle, bytes, count);
  if (written >= 0 && static_cast<std::size_t>(written) == count) return;
  guard.disk.close(extraction.text_handle);
  extraction.text_handle = -1;
  disk_full(guard.screen.con, guard.output_name);
}

/// The text file of this source, open and empty: created at the first
/// comment, emptied at every later one, so that it ends up holding the last.
/// False (after the message) when it cannot be created.
bool start_text_file(const CommentExtraction& extraction) {
  const OutputGuard& guard = extraction.guard;
  Disk& disk = guard.disk;
  Handle& text = extraction.text_handle;
  if (text != -1) {
    if (disk.empty_file(text) != 0)
      disk_full(guard.screen.con, guard.output_name);
    return true;
  }
  // On standard output the text is held to the end, so that only the last
  // comment goes out, as a text file ends up holding it.
  if (extraction.text_file_kept) return false;
  const Handle source = extraction.source.transfer.file.shandle;
  text = guard.settings.to_standard_output
             ? disk.create_standard_output(true)
             : disk.create_guarded(
                   guard.output_name.name(), source,
                   output_replace_rule(guard.settings, source, -1));
  if (text != -1) return true;
  if (const KeptFile kept = disk.last_kept(); kept != KeptFile::kNone) {
    // Said once: the comments after this one are passed by as well.
    extraction.text_file_kept = true;
    guard.screen.goto_remembered();
    warn_kept_file(guard, kept);
    return false;
  }
  guard.problems.report_failed_open(kTextFileOpenFailed,
                                    guard.output_name.name());
  return false;
}

}  // namespace

void show_comment(const CommentShowing& showing) {
  Console& con = showing.screen.con;
  if (con.plain()) {
    show_plain(showing);
  } else if (con.fits_pages_to_screen()) {
    page_comment_on_screen(showing);
  } else {
    page_comment(showing);
  }
}

void extract_comment(const CommentExtraction& extraction) {
  if (!start_text_file(extraction)) {
    bypass_comments(extraction.source.transfer);
    return;
  }
  CommentChain chain(extraction.source);
  for (std::string_view stretch; chain.next(stretch);) {
    write_text(extraction, stretch.data(), stretch.size());
  }
  // A text on standard output is taken by scripts as it stands.
  if (!extraction.guard.settings.to_standard_output) {
    write_text(extraction, &kCtrlZ, 1);
  }
}

bool close_text_file(const CommentExtraction& extraction) {
  Handle& text = extraction.text_handle;
  if (text == -1) return false;
  const OutputGuard& guard = extraction.guard;
  Handle handle = text;
  text = -1;
  if (guard.disk.close(handle) == 0) return true;
  // The name was taken, or its file switched, while the text was written.
  if (const KeptFile kept = guard.disk.last_kept(); kept != KeptFile::kNone) {
    guard.screen.goto_remembered();
    warn_kept_file(guard, kept);
    return false;
  }
  disk_full(guard.screen.con, guard.output_name);
}
