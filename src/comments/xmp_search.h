#pragma once

#include <memory>
#include <string_view>

#include "comments/search.h"

/// The find command's test on an XMP packet's text, handed over in pieces
/// with its magic trailer left out (XmpPacketText): does one of the values
/// of its properties (XmpPropertyReader: element text, and the simple
/// properties written as attributes of rdf:Description), folded as comments
/// are, hold the search string? Each value is a text of its own, as each
/// comment is; tags, attribute names and the space between elements are no
/// text. A packet that is not well-formed XML has no values to read, and is
/// searched as its bytes stand instead, as --json writes it whole. The
/// values are UTF-8 whatever --charset says; the bytes are read by it.
class XmpTextSearch {
 public:
  explicit XmpTextSearch(const SearchString& search);
  ~XmpTextSearch();
  XmpTextSearch(const XmpTextSearch&) = delete;
  XmpTextSearch& operator=(const XmpTextSearch&) = delete;

  void feed(std::string_view piece);
  /// After the last piece: true when the packet holds the search string.
  bool found();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
