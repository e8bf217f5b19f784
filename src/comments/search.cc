#include "comments/search.h"

#include <cstring>
#include <string_view>

#include "comments/gather.h"
#include "run/ascii_case.h"
#include "run/run_state.h"

namespace {

bool separates_words(char c) {
  return c == '\n' || c == '\r' || c == ' ';
}

/// Folds text into out: line feeds, carriage returns and blanks cut it into
/// words, joined by one blank; letters a to z become capitals. Returns the
/// folded length, which is never more than the text's.
std::size_t fold_comment(const char* text, char* out) {
  std::size_t length = 0;
  bool blank_due = false;
  for (; *text != '\0'; ++text) {
    if (separates_words(*text)) {
      blank_due = length != 0;
      continue;
    }
    if (blank_due) out[length++] = ' ';
    blank_due = false;
    out[length++] = ascii_upper(*text);
  }
  out[length] = '\0';
  return length;
}

}  // namespace

void search_comments(RunState& rs) {
  rs.scomment[0] = '\0';
  gather_comments(rs);
  const std::size_t length = fold_comment(rs.comment, rs.scomment);
  const std::string_view folded(rs.scomment, length);
  if (folded.find(rs.dest_file.view()) != std::string_view::npos) {
    rs.goto_remembered();
    rs.con.printf(" \nFound in : %s ", rs.source_file.c_str());
    rs.store_cursor();
    if (rs.found_in_file == 0) {
      rs.found_in_file = 1;
      ++rs.foundcount;
    }
  }
  if (rs.comment_length >= kCommentLimit) {
    rs.con.print("Comments truncated at 4000 characters.");
  }
}
