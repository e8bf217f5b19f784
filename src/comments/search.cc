#include "comments/search.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_case.h"
#include "base/charset.h"
#include "comments/unicode_fold.h"
#include "gif/gif_layout.h"

namespace {

bool separates_words(char c) {
  return c == '\n' || c == '\r' || c == ' ';
}

/// Folds a text handed over in pieces, after its case is folded
/// (UnicodeFold): line feeds, carriage returns and blanks cut it into words,
/// joined by one blank, with none before the first word or after the last.
/// The folded bytes go to emit, one at a time.
class WordFolder {
 public:
  template <typename Emit>
  void take(char c, Emit&& emit) {
    if (separates_words(c)) {
      blank_due_ = started_;
      return;
    }
    if (blank_due_) emit(' ');
    blank_due_ = false;
    started_ = true;
    emit(c);
  }

 private:
  bool started_ = false;
  bool blank_due_ = false;
};

/// Looks for the folded search string in a folded text that arrives a byte
/// at a time (Knuth-Morris-Pratt), so a match may span any two pieces.
class StreamSearch {
 public:
  /// How far a text has matched; held apart from the table, so that the
  /// byte loop can keep it in registers.
  struct Progress {
    std::size_t matched = 0;
    bool found = false;
  };

  explicit StreamSearch(std::string needle)
      : needle_(std::move(needle)), fallback_(needle_.size() + 1) {
    fallback_[0] = 0;
    std::size_t k = 0;
    for (std::size_t i = 1; i < needle_.size(); ++i) {
      while (k > 0 && needle_[i] != needle_[k]) k = fallback_[k - 1];
      if (needle_[i] == needle_[k]) ++k;
      fallback_[i] = static_cast<std::uint32_t>(k);
    }
  }

  Progress start() const { return {0, needle_.empty()}; }

  void take(char c, Progress& progress) const {
    if (progress.found) return;
    std::size_t matched = progress.matched;
    while (matched > 0 && c != needle_[matched]) {
      matched = fallback_[matched - 1];
    }
    if (c == needle_[matched]) ++matched;
    progress.matched = matched;
    progress.found = matched == needle_.size();
  }

 private:
  std::string needle_;
  std::vector<std::uint32_t> fallback_;
};

/// Case and words folded alike, a piece at a time, into emit.
class SearchFold {
 public:
  template <typename Emit>
  void feed(std::string_view text, Emit&& emit) {
    // A copy the byte loop can keep in registers.
    WordFolder words = words_;
    case_.feed(text, [&](char c) { words.take(c, emit); });
    words_ = words;
  }
  template <typename Emit>
  void finish(Emit&& emit) {
    case_.finish([&](char c) { words_.take(c, emit); });
  }

 private:
  UnicodeFold case_;
  WordFolder words_;
};

/// The search string folded as comments are. It is taken as UTF-8 when it
/// is valid UTF-8 (as a shell hands it over), else read as the comments are.
/// folded_copy keeps a copy when it fits.
std::string fold_search_string(const SearchString& search) {
  std::string_view typed = search.typed;
  std::string text = utf8_with_replacements(typed) == typed
                         ? std::string(typed)
                         : charset_text(search.charset, typed);
  std::string folded;
  SearchFold fold;
  const auto keep = [&](char c) { folded += c; };
  fold.feed(text, keep);
  fold.finish(keep);
  if (search.folded_copy != nullptr && folded.size() < kCommentBufferSize) {
    std::memcpy(search.folded_copy, folded.data(), folded.size());
    search.folded_copy[folded.size()] = '\0';
  }
  return folded;
}

}  // namespace

/// The search string folded, and where the converted, folded text has got
/// to: one route for a whole text, a comment read from the file and a
/// comment handed over in pieces by the --json walk.
struct FoldedTextSearch::State {
  explicit State(const SearchString& search_string)
      : search(fold_search_string(search_string)),
        progress(search.start()),
        decoder(search_string.charset) {}

  void take(std::string_view text) {
    // A copy the byte loop can keep in registers.
    StreamSearch::Progress local = progress;
    fold.feed(text, [&](char c) { search.take(c, local); });
    progress = local;
  }

  const StreamSearch search;
  StreamSearch::Progress progress;
  SearchFold fold;
  CharsetDecoder decoder;
  std::string scratch;
  bool finished = false;
};

FoldedTextSearch::FoldedTextSearch(const SearchString& search)
    : state_(std::make_unique<State>(search)) {}

FoldedTextSearch::~FoldedTextSearch() = default;

void FoldedTextSearch::feed(std::string_view piece) {
  State& state = *state_;
  if (state.progress.found) return;
  state.take(state.decoder.decode(piece, state.scratch));
}

bool FoldedTextSearch::found() {
  State& state = *state_;
  if (!state.finished) {
    state.finished = true;
    state.take(state.decoder.finish(state.scratch));
    state.fold.finish([&](char c) { state.search.take(c, state.progress); });
  }
  return state.progress.found;
}

bool folded_text_holds(const SearchString& search, std::string_view text) {
  FoldedTextSearch folded(search);
  folded.feed(text);
  return folded.found();
}

bool chain_holds_search_string(const CommentSource& source,
                               const SearchString& search) {
  FoldedTextSearch folded(search);
  CommentChain chain(source);
  for (std::string_view stretch; chain.next(stretch);) folded.feed(stretch);
  return folded.found();
}

void report_found_file(const FoundFiles& found) {
  found.screen.goto_remembered();
  found.screen.con.printf(" \nFound in : %s ", found.source_file.c_str());
  found.screen.store_cursor();
  if (!found.found_in_file) {
    found.found_in_file = true;
    ++found.foundcount;
  }
}

void search_comments(const CommentSource& source, const SearchString& search,
                     const FoundFiles& found) {
  if (chain_holds_search_string(source, search)) report_found_file(found);
}

std::optional<SearchPlaces> search_places_named(std::string_view list) {
  SearchPlaces places{false, false, false};
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (equal_ignoring_case(name, "comments")) {
      places.comments = true;
    } else if (equal_ignoring_case(name, "xmp")) {
      places.xmp = true;
    } else if (equal_ignoring_case(name, "plain_text")) {
      places.plain_text = true;
    } else if (equal_ignoring_case(name, "all")) {
      places = {true, true, true};
    } else {
      return std::nullopt;
    }
    if (comma == std::string_view::npos) return places;
    list.remove_prefix(comma + 1);
  }
}
