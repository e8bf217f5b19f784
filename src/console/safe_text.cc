#include "console/safe_text.h"

#include <cstdint>
#include <cstring>

namespace {

enum class Prefix { kComplete, kIncomplete, kInvalid };

/// Number of bytes a UTF-8 sequence with this lead byte has; 0 when the
/// byte cannot start a sequence (continuation bytes, C0/C1 overlong leads,
/// leads beyond U+10FFFF).
int sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// Whether b may follow lead as its second byte; the ranges exclude
/// overlong forms, UTF-16 surrogates and code points above U+10FFFF.
bool valid_second(unsigned char lead, unsigned char b) {
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0)
    low = 0xA0;
  else if (lead == 0xED)
    high = 0x9F;
  else if (lead == 0xF0)
    low = 0x90;
  else if (lead == 0xF4)
    high = 0x8F;
  return b >= low && b <= high;
}

bool is_continuation(unsigned char b) {
  return b >= 0x80 && b <= 0xBF;
}

/// Checks the multi-byte sequence at the start of s, whose lead byte is
/// known to start one of length len.
Prefix check_sequence(std::string_view s, int len) {
  auto lead = static_cast<unsigned char>(s[0]);
  for (int i = 1; i < len; ++i) {
    if (static_cast<std::size_t>(i) >= s.size()) return Prefix::kIncomplete;
    auto b = static_cast<unsigned char>(s[i]);
    bool ok = i == 1 ? valid_second(lead, b) : is_continuation(b);
    if (!ok) return Prefix::kInvalid;
  }
  return Prefix::kComplete;
}

void append_hex(unsigned char b, std::string& out) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0F];
}

void append_single(unsigned char b, std::string& out) {
  if (b == '\r' || b == '\n' || b == '\t' || (b >= 0x20 && b < 0x7F)) {
    out += static_cast<char>(b);
  } else if (b < 0x20) {
    out += '^';
    out += static_cast<char>(b + 0x40);
  } else if (b == 0x7F) {
    out += "^?";
  } else {
    append_hex(b, out);
  }
}

/// A two-byte sequence C2 80..C2 9F encodes a C1 control, which terminals
/// obey as they would ESC sequences.
bool is_c1_control(std::string_view seq) {
  return seq.size() == 2 && static_cast<unsigned char>(seq[0]) == 0xC2 &&
         static_cast<unsigned char>(seq[1]) <= 0x9F;
}

/// Whether a byte stands for itself on a terminal: printable ASCII, and
/// the line end, carriage return and tab.
bool passes_as_is(char c) {
  return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
}

/// How many bytes at the start of s, in whole 8-byte words, are printable
/// ASCII (0x20 to 0x7E): looked at a word at a time, which keeps a long
/// output (records, listings) cheap.
std::size_t printable_ascii_words(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t at = 0;
  for (; at + 8 <= s.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + at, sizeof word);
    const std::uint64_t below_blank = (word - 0x20 * kOnes) & ~word & kHighs;
    const std::uint64_t del = word ^ (0x7F * kOnes);
    const std::uint64_t is_del = (del - kOnes) & ~del & kHighs;
    if (((word & kHighs) | below_blank | is_del) != 0) break;
  }
  return at;
}

/// Converts as much of s as can be decided; returns how many bytes at the
/// end form an incomplete sequence that must wait for more input.
std::size_t convert(std::string_view s, std::string& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Printable ASCII and line ends, most of any output, go as they are:
    // a word at a time, and a byte at a time only past a line end or tab.
    std::size_t plain_end = i;
    for (;;) {
      plain_end += printable_ascii_words(s.substr(plain_end));
      const std::size_t words_end = plain_end;
      while (plain_end < s.size() && plain_end < words_end + 8 &&
             passes_as_is(s[plain_end])) {
        ++plain_end;
      }
      if (plain_end == words_end) break;
    }
    if (plain_end > i) {
      out.append(s.data() + i, plain_end - i);
      i = plain_end;
      continue;
    }
    auto lead = static_cast<unsigned char>(s[i]);
    int len = sequence_length(lead);
    if (len == 0) {
      append_single(lead, out);
      ++i;
      continue;
    }
    Prefix p = check_sequence(s.substr(i), len);
    if (p == Prefix::kIncomplete) return s.size() - i;
    if (p == Prefix::kInvalid) {
      append_hex(lead, out);
      ++i;
      continue;
    }
    std::string_view seq = s.substr(i, len);
    if (is_c1_control(seq)) {
      for (char c : seq) append_hex(static_cast<unsigned char>(c), out);
    } else {
      out += seq;
    }
    i += len;
  }
  return 0;
}

}  // namespace

void SafeText::feed(std::string_view bytes, std::string& out) {
  if (pending_.empty()) {
    std::size_t held = convert(bytes, out);
    pending_.assign(bytes.substr(bytes.size() - held));
    return;
  }
  std::string work = pending_ + std::string(bytes);
  std::size_t held = convert(work, out);
  pending_ = work.substr(work.size() - held);
}

void SafeText::finish(std::string& out) {
  for (char c : pending_) append_hex(static_cast<unsigned char>(c), out);
  pending_.clear();
}
