#pragma once

#include <memory>
#include <string_view>

struct RunState;

/// The find command's test on a text handed over in pieces: folded as
/// comments are, does it hold the search string folded alike? A match may
/// span any two pieces; it holds no more than the search string's length.
class FoldedTextSearch {
 public:
  explicit FoldedTextSearch(RunState& rs);
  ~FoldedTextSearch();
  FoldedTextSearch(const FoldedTextSearch&) = delete;
  FoldedTextSearch& operator=(const FoldedTextSearch&) = delete;

  void feed(std::string_view piece);
  bool found() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// True when text, folded as comments are, holds the search string (the
/// destination slot), folded alike: the find command's test on a whole text.
bool folded_text_holds(RunState& rs, std::string_view text);

/// The find command's work on one comment extension: reads it through,
/// folding line breaks and runs of blanks into single blanks in it and in the
/// search string alike, compares in capitals, and prints the found line; the
/// file is counted once however many of its comments match.
void search_comments(RunState& rs);
