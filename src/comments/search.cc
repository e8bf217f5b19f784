#include "comments/search.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "base/ascii_case.h"
#include "comments/gather.h"
#include "run/run_state.h"

namespace {

bool separates_words(char c) {
  return c == '\n' || c == '\r' || c == ' ';
}

/// Folds a text handed over in pieces: line feeds, carriage returns and
/// blanks cut it into words, joined by one blank, with none before the first
/// word or after the last; letters a to z become capitals. The folded bytes
/// go to emit, one at a time.
class Folder {
 public:
  template <typename Emit>
  void feed(std::string_view text, Emit&& emit) {
    for (char c : text) {
      if (separates_words(c)) {
        blank_due_ = started_;
        continue;
      }
      if (blank_due_) emit(' ');
      blank_due_ = false;
      started_ = true;
      emit(ascii_upper(c));
    }
  }

 private:
  bool started_ = false;
  bool blank_due_ = false;
};

/// Looks for the folded search string in a folded text that arrives a byte
/// at a time (Knuth-Morris-Pratt), so a match may span any two pieces.
class StreamSearch {
 public:
  explicit StreamSearch(std::string_view needle) : needle_(needle) {
    fallback_[0] = 0;
    std::size_t k = 0;
    for (std::size_t i = 1; i < needle_.size(); ++i) {
      while (k > 0 && needle_[i] != needle_[k]) k = fallback_[k - 1];
      if (needle_[i] == needle_[k]) ++k;
      fallback_[i] = static_cast<std::uint16_t>(k);
    }
    found_ = needle_.empty();
  }

  void take(char c) {
    if (found_) return;
    while (matched_ > 0 && c != needle_[matched_]) {
      matched_ = fallback_[matched_ - 1];
    }
    if (c == needle_[matched_]) ++matched_;
    found_ = matched_ == needle_.size();
  }

  bool found() const { return found_; }

 private:
  std::string_view needle_;
  std::array<std::uint16_t, kCommentBufferSize> fallback_;
  std::size_t matched_ = 0;
  bool found_ = false;
};

/// Folds the search string into scomment, as comments are folded.
std::string_view fold_search_string(RunState& rs) {
  std::size_t length = 0;
  Folder().feed(rs.search_text.view(),
                [&](char c) { rs.scomment[length++] = c; });
  rs.scomment[length] = '\0';
  return {rs.scomment, length};
}

/// Reads the comment through its terminator; true when it holds the search
/// string.
bool comment_holds_search_string(RunState& rs) {
  StreamSearch search(fold_search_string(rs));
  Folder folder;
  CommentChain chain(rs);
  for (std::string_view stretch; chain.next(stretch);) {
    folder.feed(stretch, [&](char c) { search.take(c); });
  }
  return search.found();
}

}  // namespace

struct FoldedTextSearch::State {
  explicit State(RunState& rs) : search(fold_search_string(rs)) {}
  StreamSearch search;
  Folder folder;
};

FoldedTextSearch::FoldedTextSearch(RunState& rs)
    : state_(std::make_unique<State>(rs)) {}

FoldedTextSearch::~FoldedTextSearch() = default;

void FoldedTextSearch::feed(std::string_view piece) {
  state_->folder.feed(piece, [&](char c) { state_->search.take(c); });
}

bool FoldedTextSearch::found() const {
  return state_->search.found();
}

bool folded_text_holds(RunState& rs, std::string_view text) {
  FoldedTextSearch search(rs);
  search.feed(text);
  return search.found();
}

void search_comments(RunState& rs) {
  if (!comment_holds_search_string(rs)) return;
  rs.goto_remembered();
  rs.con.printf(" \nFound in : %s ", rs.source_file.c_str());
  rs.store_cursor();
  if (rs.found_in_file == 0) {
    rs.found_in_file = 1;
    ++rs.foundcount;
  }
}
