#include "comments/terminal_pager.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "comments/decoded_comment.h"
#include "comments/terminal_page.h"
#include "console/safe_text.h"

namespace {

/// A prompt's text before and after the source's name and extension.
struct PromptText {
  const char* before;
  const char* after;
};
constexpr PromptText kMorePrompt{"<Comments for: ",
                                 " - Press a key for more...>"};
constexpr PromptText kEndPrompt{"<End of Comments for ", " - Press a key>"};
/// The column the prompts start in, as on the other pager, when the screen
/// is wider than that.
constexpr int kPromptColumn = 14;

/// A prompt as it is shown: its safe text, cut to whole characters within
/// the columns it has, and the columns it takes.
struct ShownPrompt {
  std::string text;
  int columns = 0;
};

ShownPrompt cut_to_columns(std::string_view safe_text, int room) {
  ShownPrompt shown;
  std::size_t end = 0;
  while (end < safe_text.size()) {
    std::size_t length =
        std::min(sequence_bytes(static_cast<unsigned char>(safe_text[end])),
                 safe_text.size() - end);
    int width = character_columns(safe_text.substr(end, length));
    if (shown.columns + width > room) break;
    shown.columns += width;
    end += length;
  }
  shown.text = safe_text.substr(0, end);
  return shown;
}

/// `q` ends the display of every file, `n` goes on with the next file; any
/// other key shows the next page.
PagerStop stop_of_key(int key) {
  if (key == 'q' || key == 'Q') return PagerStop::kAllFiles;
  if (key == 'n' || key == 'N') return PagerStop::kNextFile;
  return PagerStop::kNone;
}

class ScreenPager {
 public:
  explicit ScreenPager(const CommentShowing& showing)
      : showing_(showing), page_(text_rows(), showing.screen.con.columns()) {}

  /// Shows the bytes, pausing at each full page; false once `q` or `n`
  /// ended the comment (showing.stop says which).
  bool feed(std::string_view bytes) {
    safe_.clear();
    filter_.feed(bytes, safe_);
    return lay_out(safe_);
  }

  /// Shows the rest and the last page under the end prompt.
  void finish() {
    safe_.clear();
    filter_.finish(safe_);
    if (lay_out(safe_)) show_page(kEndPrompt);
  }

 private:
  /// The rows above the prompt row.
  int text_rows() { return std::max(1, showing_.screen.con.rows() - 2); }
  int prompt_row() { return std::max(1, showing_.screen.con.rows() - 1); }

  bool lay_out(std::string_view text) {
    for (;;) {
      std::size_t taken = page_.add(text);
      if (taken == text.size()) return true;
      if (!show_page(kMorePrompt)) return false;
      text.remove_prefix(taken);
      page_.start_next(text_rows(), showing_.screen.con.columns());
    }
  }

  /// Draws the page and its prompt on a cleared screen, and again after a
  /// stop and continue, until a key comes; false for `q` and `n`, which set
  /// showing.stop. After the end prompt and after those the prompt is
  /// blanked and the cursor left on the last row, where the next message
  /// goes.
  bool show_page(const PromptText& prompt) {
    Console& con = showing_.screen.con;
    int key = 0;
    int column = 1;
    ShownPrompt shown;
    do {
      con.clear_screen();
      con.print(page_.shown());
      const int columns = con.columns();
      column = columns > kPromptColumn ? kPromptColumn : 1;
      shown = cut_to_columns(safe_prompt(prompt), columns - column + 1);
      con.move_cursor(column, prompt_row());
      con.print(shown.text);
      key = con.prompt_key();
    } while (key == Console::kContinued);
    const PagerStop stop = stop_of_key(key);
    const bool quit = stop != PagerStop::kNone;
    if (quit) showing_.stop = stop;
    if (quit || &prompt == &kEndPrompt) {
      con.move_cursor(column, prompt_row());
      con.print(std::string(static_cast<std::size_t>(shown.columns), ' ') +
                "\n");
    }
    return !quit;
  }

  /// The prompt with the source's name, in its terminal-safe form.
  std::string safe_prompt(const PromptText& prompt) const {
    std::string bytes = prompt.before;
    bytes += showing_.source_name.c_str();
    bytes += showing_.source_extension.c_str();
    bytes += prompt.after;
    std::string safe;
    SafeText filter;
    filter.feed(bytes, safe);
    filter.finish(safe);
    return safe;
  }

  const CommentShowing& showing_;
  TerminalPage page_;
  SafeText filter_;
  std::string safe_;
};

}  // namespace

void page_comment_on_screen(const CommentShowing& showing) {
  ScreenPager pager(showing);
  DecodedComment chain(showing.source);
  bool paging = true;
  for (std::string_view stretch; chain.next(stretch);) {
    if (paging) paging = pager.feed(stretch);
  }
  if (paging) pager.finish();
  showing.screen.store_cursor();
}
