#pragma once

#include <memory>
#include <string_view>

struct RunState;

/// The find command's test on a comment's bytes handed over in pieces:
/// converted by --charset (CharsetDecoder) and folded as comments are, do
/// they hold the search string folded alike? A match may span any two
/// pieces; the state held between pieces is bounded by the search string's
/// length and a few bytes of a cut UTF-8 sequence.
class FoldedTextSearch {
 public:
  explicit FoldedTextSearch(RunState& rs);
  ~FoldedTextSearch();
  FoldedTextSearch(const FoldedTextSearch&) = delete;
  FoldedTextSearch& operator=(const FoldedTextSearch&) = delete;

  void feed(std::string_view piece);
  /// After the last piece: true when the text holds the search string. The
  /// first call ends the text (what the decoder and the fold still hold).
  bool found();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// True when text, converted and folded as comments are, holds the search
/// string (the destination slot), folded alike: the find command's test on a
/// whole text (FoldedTextSearch fed one piece).
bool folded_text_holds(RunState& rs, std::string_view text);

/// The find command's work on one comment extension: reads it through,
/// converted by --charset (FoldedTextSearch), folding line breaks and runs of
/// blanks into single blanks in it and in the search string alike, compares
/// ASCII letters in capitals and others by Unicode case folding
/// (UnicodeFold), and prints the found line; the file is counted once
/// however many of its comments match.
void search_comments(RunState& rs);
