#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_case.h"
#include "base/charset.h"

/// Folds UTF-8 text, handed over in pieces, for the find command's
/// comparison. ASCII letters become capitals, as they always have; any other
/// character goes through full Unicode case folding and compatibility
/// composition (utf8proc: NFKC_Casefold), whose ASCII letters become
/// capitals too, so "grüße" and "GRÜSSE" fold alike, as do "ΣΊΣΥΦΟΣ" and
/// "σίσυφος". Bytes that are not valid UTF-8 stay as they are and match only
/// themselves. A piece of ASCII bytes takes a fast route; folding the same
/// text in any cut of pieces gives the same bytes, with memory bounded by
/// kMostHeld.
class UnicodeFold {
 public:
  /// A character and its combining marks are folded together, so the end of
  /// a piece is held back until the next one shows where the character ends;
  /// a run of marks longer than this is cut there.
  static constexpr std::size_t kMostHeld = 1024;

  /// Hands the folded bytes of text to emit, one at a time; some bytes at
  /// the end may be held for the next piece.
  template <typename Emit>
  void feed(std::string_view text, Emit&& emit) {
    if (held_.size() <= 1 && is_ascii(held_) && is_ascii(text)) {
      if (text.empty()) return;
      if (!held_.empty()) emit(upper_without_branch(held_[0]));
      for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        emit(upper_without_branch(text[i]));
      }
      // A combining mark in the next piece belongs to this last letter.
      held_.assign(1, text.back());
      return;
    }
    held_.append(text);
    folded_.clear();
    fold_settled(folded_);
    for (char c : folded_) emit(c);
  }

  /// Hands over the folded bytes of whatever is held.
  template <typename Emit>
  void finish(Emit&& emit) {
    folded_.clear();
    fold_all(held_, folded_, codes_);
    held_.clear();
    for (char c : folded_) emit(c);
  }

  /// The folded form of a whole text.
  static std::string folded(std::string_view text);

  /// ascii_upper as a table lookup, which the byte loop runs faster with
  /// than with a branch on each letter.
  static char upper_without_branch(char c) {
    static constexpr auto kUpper = [] {
      std::array<char, 256> table{};
      for (int i = 0; i < 256; ++i)
        table[i] = ascii_upper(static_cast<char>(i));
      return table;
    }();
    return kUpper[static_cast<unsigned char>(c)];
  }

  static bool is_ascii(std::string_view text) {
    return ascii_prefix_length(text) == text.size();
  }

 private:
  /// Folds held_ up to its last character boundary (or to kMostHeld) into
  /// out, keeping the rest held.
  void fold_settled(std::string& out);
  /// Folds text whole into out; codes is room for the code points.
  static void fold_all(std::string_view text, std::string& out,
                       std::vector<std::int32_t>& codes);

  std::string held_;
  std::string folded_;
  std::vector<std::int32_t> codes_;
};
