#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/charset.h"
#include "comments/gather.h"
#include "console/placed_console.h"
#include "platform/name_split.h"

/// The find command's search string and how the texts it is looked for in
/// are read.
struct SearchString {
  /// The search string as typed (the destination slot, in capitals).
  std::string_view typed;
  /// How comment bytes from 0x80 up are read (--charset).
  Charset charset;
  /// Keeps a copy of the folded search string when it fits
  /// (kCommentBufferSize bytes); null for none.
  char* folded_copy;
};

/// Where the find command looks for the search string (--search-in): the
/// comments, as it does unless told otherwise; the text of the XMP packet;
/// the text of the plain text extensions.
struct SearchPlaces {
  bool comments = true;
  bool xmp = false;
  bool plain_text = false;
};

/// The names --search-in takes, as a message lists them.
inline constexpr std::string_view kSearchPlaceNames =
    "comments, xmp, plain_text or all";

/// The places a --search-in list names: names of kSearchPlaceNames (ASCII
/// case ignored), a comma between two; none when a part names none.
std::optional<SearchPlaces> search_places_named(std::string_view list);

/// Where the find command tells of a file one of whose comments holds the
/// search string: the placed console, the file's name, the file's mark that
/// it has been counted and the run's count of found files.
struct FoundFiles {
  PlacedConsole screen;
  const PathText& source_file;
  bool& found_in_file;
  std::int32_t& foundcount;
};

/// The find command's test on a comment's bytes handed over in pieces:
/// converted by --charset (CharsetDecoder) and folded as comments are, do
/// they hold the search string folded alike? A match may span any two
/// pieces; the state held between pieces is bounded by the search string's
/// length and a few bytes of a cut UTF-8 sequence.
class FoldedTextSearch {
 public:
  explicit FoldedTextSearch(const SearchString& search);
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
/// string, folded alike: the find command's test on a whole text
/// (FoldedTextSearch fed one piece).
bool folded_text_holds(const SearchString& search, std::string_view text);

/// Reads a text's chain through its terminator, a stretch at a time
/// (CommentChain); true when it holds the search string. A plain text
/// extension's text is read so once its grid header is passed.
bool chain_holds_search_string(const CommentSource& source,
                               const SearchString& search);

/// Tells of a file that holds the search string: "Found in : NAME" at the
/// remembered place, and the file counted once however often it is told.
void report_found_file(const FoundFiles& found);

/// The find command's work on one comment extension: reads it through,
/// converted by --charset (FoldedTextSearch), folding line breaks and runs of
/// blanks into single blanks in it and in the search string alike, compares
/// ASCII letters in capitals and others by Unicode case folding
/// (UnicodeFold), and prints the found line; the file is counted once
/// however many of its comments match.
void search_comments(const CommentSource& source, const SearchString& search,
                     const FoundFiles& found);
