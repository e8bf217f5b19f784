#include "comments/unicode_fold.h"

#include <utf8proc.h>

#include <cstdlib>

#include "base/charset.h"

namespace {

constexpr utf8proc_option_t kFoldOptions = static_cast<utf8proc_option_t>(
    UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD);

/// Folds valid UTF-8 into out, ASCII letters then in capitals: decomposed
/// into codes, then composed and written back as UTF-8 in place, as
/// utf8proc_map does, but without an allocation for each run.
void fold_through_utf8proc(std::string_view run, std::string& out,
                           std::vector<std::int32_t>& codes) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(run.data());
  const auto byte_length = static_cast<utf8proc_ssize_t>(run.size());
  // The UTF-8 written back needs a byte more than the code points take.
  if (codes.size() < run.size() + 1) codes.resize(run.size() + 1);
  auto code_capacity = static_cast<utf8proc_ssize_t>(codes.size() - 1);
  utf8proc_ssize_t decomposed = utf8proc_decompose(
      bytes, byte_length, codes.data(), code_capacity, kFoldOptions);
  if (decomposed > code_capacity) {
    codes.resize(static_cast<std::size_t>(decomposed) + 1);
    code_capacity = decomposed;
    decomposed = utf8proc_decompose(bytes, byte_length, codes.data(),
                                    code_capacity, kFoldOptions);
  }
  const utf8proc_ssize_t length =
      decomposed < 0
          ? decomposed
          : utf8proc_reencode(codes.data(), decomposed, kFoldOptions);
  if (length < 0) {
    // Not expected for valid UTF-8; the text then matches as it stands.
    for (char c : run) out += ascii_upper(c);
    return;
  }
  const auto* folded = reinterpret_cast<const char*>(codes.data());
  for (utf8proc_ssize_t i = 0; i < length; ++i) {
    out += UnicodeFold::upper_without_branch(folded[i]);
  }
}

bool is_ascii_byte(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

/// Folds a run of valid UTF-8 into out. An ASCII character followed by
/// another (or by the end) neither composes with what stands before it nor
/// with what follows, so such characters take the table, and utf8proc gets
/// only the stretches between them.
void fold_valid_run(std::string_view run, std::string& out,
                    std::vector<std::int32_t>& codes) {
  const auto settled = [&](std::size_t at) {
    return is_ascii_byte(run[at]) &&
           (at + 1 == run.size() || is_ascii_byte(run[at + 1]));
  };
  std::size_t at = 0;
  while (at < run.size()) {
    if (settled(at)) {
      out += UnicodeFold::upper_without_branch(run[at++]);
      continue;
    }
    std::size_t end = at + 1;
    while (end < run.size() && !settled(end)) ++end;
    fold_through_utf8proc(run.substr(at, end - at), out, codes);
    at = end;
  }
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

void UnicodeFold::fold_all(std::string_view text, std::string& out,
                           std::vector<std::int32_t>& codes) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    int length = 0;
    while (end < text.size() &&
           (length = utf8_sequence_at(text.substr(end))) > 0) {
      end += static_cast<std::size_t>(length);
    }
    fold_valid_run(text.substr(at, end - at), out, codes);
    if (end < text.size()) out += text[end++];
    at = end;
  }
}

void UnicodeFold::fold_settled(std::string& out) {
  // A character may start at the last ASCII byte, which composes with
  // nothing before it; what follows it is held with it.
  std::size_t last_ascii = held_.size();
  while (last_ascii > 0 && !is_ascii_byte(held_[last_ascii - 1])) --last_ascii;
  if (last_ascii > 0) --last_ascii;
  if (last_ascii > 0 && is_ascii_byte(held_[last_ascii]) &&
      held_.size() - last_ascii <= kMostHeld) {
    fold_all(std::string_view(held_).substr(0, last_ascii), out, codes_);
    held_.erase(0, last_ascii);
    return;
  }
  std::size_t cut_short = 0;
  std::size_t cut = last_boundary(held_, cut_short);
  // Marks without end are cut, though not inside a character.
  if (cut == 0 && held_.size() > kMostHeld) cut = cut_short;
  fold_all(std::string_view(held_).substr(0, cut), out, codes_);
  held_.erase(0, cut);
}

std::string UnicodeFold::folded(std::string_view text) {
  std::string out;
  std::vector<std::int32_t> codes;
  fold_all(text, out, codes);
  return out;
}
