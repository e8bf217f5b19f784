/*
 * Converts comment bytes to UTF-8 piece by piece, with lookup tables for the single-byte sets and
 * a sequence checker for UTF-8. CharsetDecoder::decode returns a view either of the caller's piece
 * or of the text built in scratch; the start of a sequence cut at the end of a piece waits in
 * held_ until the next decode joins it or finish flushes it. Both calls clear scratch first, so a
 * returned view must be used or copied before the next call with the same string. The free
 * functions at the end do the same work on a text that is whole.
 */
#include "base/charset.h"

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/ascii_case.h"

namespace {

/// The UTF-8 of the replacement character U+FFFD.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// The UTF-8 text of each byte from 0x80 up in one single-byte set.
using HighHalf = std::array<std::string, 128>;

/// Asks iconv for the UTF-8 of each byte from 0x80 up, once per set; a byte
/// iconv cannot convert becomes U+FFFD.
HighHalf high_half_of(const char* iconv_name) {
  HighHalf table;
  iconv_t cd = iconv_open("UTF-8", iconv_name);
  // iconv_open gives (iconv_t)-1 when it has no such conversion.
  const bool opened = reinterpret_cast<std::intptr_t>(cd) != -1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    char in = static_cast<char>(0x80 + i);
    char out[8];
    char* in_at = &in;
    std::size_t in_left = 1;
    char* out_at = out;
    std::size_t out_left = sizeof out;
    // Each byte is converted on its own and counts only when iconv consumed it. What is missing
    // from out_left is then the length of the result: 0x82 in CP437 gives C3 A9, so 6 of 8 are
    // left and 2 are kept.
    const bool converted = opened &&
                           iconv(cd, &in_at, &in_left, &out_at, &out_left) !=
                               static_cast<std::size_t>(-1) &&
                           in_left == 0;
    table[i] = converted ? std::string(out, sizeof out - out_left)
                         : std::string(kReplacement);
  }
  if (opened) iconv_close(cd);
  return table;
}

// Both tables are built on the first call and kept for the rest of the run. Every charset but
// kLatin1 gets the CP437 table; decode relies on this when it passes kAuto after the fallback.
const HighHalf& high_half(Charset charset) {
  static const HighHalf cp437 = high_half_of("CP437");
  static const HighHalf latin1 = high_half_of("ISO-8859-1");
  return charset == Charset::kLatin1 ? latin1 : cp437;
}

void append_single_byte(std::string_view bytes, const HighHalf& table,
                        std::string& out) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += table[b - 0x80];
    }
  }
}

bool has_high_byte(std::string_view bytes) {
  return ascii_prefix_length(bytes) != bytes.size();
}

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

/// Where the bytes stop being valid UTF-8: their size when they all are, or
/// the start of a sequence cut short at their end (held), or the first
/// invalid byte (invalid set).
std::size_t valid_prefix(std::string_view bytes, bool& invalid) {
  invalid = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Skipping the ASCII run first means the sequence check sees only bytes from 0x80 up. For "ab"
    // E2 82 it is asked at offset 2 and answers -1, so 2 is returned with invalid unset.
    at += ascii_prefix_length(bytes.substr(at));
    if (at == bytes.size()) break;
    const int length = utf8_sequence_at(bytes.substr(at));
    if (length < 0) return at;
    if (length == 0) {
      invalid = true;
      return at;
    }
    at += static_cast<std::size_t>(length);
  }
  return at;
}

}  // namespace

std::optional<Charset> charset_named(std::string_view name) {
  struct Named {
    std::string_view name;
    Charset charset;
  };
  static constexpr Named kNamed[] = {
      {"auto", Charset::kAuto},
      {"utf-8", Charset::kUtf8},
      {"cp437", Charset::kCp437},
      {"latin1", Charset::kLatin1},
  };
  for (const Named& named : kNamed) {
    if (equal_ignoring_case(name, named.name)) return named.charset;
  }
  return std::nullopt;
}

int utf8_sequence_at(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  int length = 0;
  // Only the second byte has a narrowed range: the floors for E0 and F0 shut out overlong forms,
  // the ceiling for ED shuts out surrogates, and the one for F4 code points above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    // Bytes that are present are judged before a shortage is reported: E0 80 gives 0, since 80 is
    // below A0, while E2 82 gives -1.
    if (static_cast<std::size_t>(i) >= bytes.size()) return -1;
    const auto b = static_cast<unsigned char>(bytes[i]);
    const bool fits = i == 1 ? b >= low && b <= high : is_continuation(b);
    if (!fits) return 0;
  }
  return length;
}

std::string_view CharsetDecoder::decode(std::string_view piece,
                                        std::string& scratch) {
  scratch.clear();
  if (charset_ == Charset::kUtf8) {
    return replace_invalid_ ? replace_invalid(piece, scratch) : piece;
  }
  if (charset_ != Charset::kAuto || taken_as_cp437_) {
    if (!has_high_byte(piece)) return piece;
    append_single_byte(piece, high_half(charset_), scratch);
    return scratch;
  }
  const std::string_view work = joined_to_held(piece, scratch);
  bool invalid = false;
  const std::size_t valid = valid_prefix(work, invalid);
  if (invalid) {
    taken_as_cp437_ = true;
    // work may be a view of scratch, so the text is built apart and swapped in. It includes bytes
    // held from earlier pieces, and held_ is empty by now, so finish will add nothing.
    std::string converted;
    append_single_byte(work, high_half(Charset::kCp437), converted);
    scratch.swap(converted);
    return scratch;
  }
  // The tail is saved before scratch is shortened, because work may point into scratch; comparing
  // the data pointers tells whether it does.
  held_.assign(work.substr(valid));
  if (work.data() != scratch.data()) return work.substr(0, valid);
  scratch.resize(valid);
  return scratch;
}

std::string_view CharsetDecoder::joined_to_held(std::string_view piece,
                                                std::string& scratch) {
  if (held_.empty()) return piece;
  held_.append(piece);
  // The swap hands over the joined bytes without another copy: E2 82 held and AC 35 arriving leave
  // E2 82 AC 35 in scratch.
  scratch.swap(held_);
  held_.clear();
  return scratch;
}

std::string_view CharsetDecoder::replace_invalid(std::string_view piece,
                                                 std::string& scratch) {
  const std::string_view work = joined_to_held(piece, scratch);
  bool invalid = false;
  std::size_t at = valid_prefix(work, invalid);
  if (!invalid) {
    held_.assign(work.substr(at));
    if (work.data() != scratch.data()) return work.substr(0, at);
    scratch.resize(at);
    return scratch;
  }
  std::string text(work.substr(0, at));
  while (at < work.size()) {
    const int length = utf8_sequence_at(work.substr(at));
    if (length < 0) {
      held_.assign(work.substr(at));
      break;
    }
    if (length == 0) {
      text.append(kReplacement);
      // Advancing by one byte keeps a good character that follows a broken sequence: E2 82 62
      // becomes two U+FFFD and "b".
      ++at;
    } else {
      text.append(work.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    }
  }
  scratch.swap(text);
  return scratch;
}

std::string_view CharsetDecoder::finish(std::string& scratch) {
  scratch.clear();
  if (charset_ == Charset::kUtf8) {
    for (std::size_t i = 0; i < held_.size(); ++i) scratch.append(kReplacement);
    held_.clear();
    return scratch;
  }
  // The single-byte sets never fill held_, so bytes found here come from auto mode, and CP437 is
  // the right table for them.
  append_single_byte(held_, high_half(Charset::kCp437), scratch);
  held_.clear();
  return scratch;
}

std::string charset_text(Charset charset, std::string_view bytes) {
  CharsetDecoder decoder(charset);
  std::string scratch;
  // The copy is needed because finish clears scratch, which the returned view may point into.
  std::string text(decoder.decode(bytes, scratch));
  text.append(decoder.finish(scratch));
  return text;
}

std::string utf8_string_of(Charset charset, std::string_view bytes) {
  CharsetDecoder decoder(charset, CharsetDecoder::InvalidUtf8::kReplaced);
  std::string scratch;
  std::string text(decoder.decode(bytes, scratch));
  text.append(decoder.finish(scratch));
  return text;
}

std::string utf8_with_replacements(std::string_view bytes) {
  std::string text;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const int length = utf8_sequence_at(bytes.substr(at));
    if (length > 0) {
      text.append(bytes.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else {
      // A sequence cut short (-1) is treated like an invalid byte (0), since no further piece can
      // complete it.
      text.append(kReplacement);
      ++at;
    }
  }
  return text;
}
