#include "comments/unicode_fold.h"

#include <utf8proc.h>

#include <cstdlib>

#include "base/charset.h"

namespace {

constexpr utf8proc_option_t kFoldOptions = static_cast<utf8proc_option_t>(
    UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD);

/// Folds a run of valid UTF-8 into out, ASCII letters then in capitals.
void fold_valid_run(std::string_view run, std::string& out) {
  if (run.empty()) return;
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(run.data()),
      static_cast<utf8proc_ssize_t>(run.size()), &mapped, kFoldOptions);
  if (length < 0) {
    // Not expected for valid UTF-8; the text then matches as it stands.
    for (char c : run) out += ascii_upper(c);
    return;
  }
  for (utf8proc_ssize_t i = 0; i < length; ++i) {
    out += ascii_upper(static_cast<char>(mapped[i]));
  }
  std::free(mapped);
}

/// Where the last character of text (with its combining marks) may start:
/// the last grapheme boundary. Bytes that are not valid UTF-8 are boundaries
/// on both sides. cut_short is where a UTF-8 sequence cut short at the end
/// starts (the size of text when there is none).
std::size_t last_boundary(std::string_view text, std::size_t& cut_short) {
  std::size_t boundary = 0;
  std::size_t at = 0;
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  cut_short = text.size();
  while (at < text.size()) {
    const int length = utf8_sequence_at(text.substr(at));
    if (length < 0) {
      cut_short = at;
      return previous < 0 ? at : boundary;
    }
    if (length == 0) {
      boundary = at;
      ++at;
      previous = -1;
      state = 0;
      continue;
    }
    utf8proc_int32_t code = 0;
    utf8proc_iterate(
        reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + at, length,
        &code);
    if (previous < 0 ||
        utf8proc_grapheme_break_stateful(previous, code, &state)) {
      boundary = at;
    }
    previous = code;
    at += static_cast<std::size_t>(length);
  }
  return boundary;
}

}  // namespace

void UnicodeFold::fold_all(std::string_view text, std::string& out) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    int length = 0;
    while (end < text.size() &&
           (length = utf8_sequence_at(text.substr(end))) > 0) {
      end += static_cast<std::size_t>(length);
    }
    fold_valid_run(text.substr(at, end - at), out);
    if (end < text.size()) out += text[end++];
    at = end;
  }
}

void UnicodeFold::fold_settled(std::string& out) {
  std::size_t cut_short = 0;
  std::size_t cut = last_boundary(held_, cut_short);
  // Marks without end are cut, though not inside a character.
  if (cut == 0 && held_.size() > kMostHeld) cut = cut_short;
  fold_all(std::string_view(held_).substr(0, cut), out);
  held_.erase(0, cut);
}

std::string UnicodeFold::folded(std::string_view text) {
  std::string out;
  fold_all(text, out);
  return out;
}
