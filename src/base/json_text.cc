#include "base/json_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

/// The escape JSON has a short form for, or nullptr.
const char* short_escape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

void append_code_escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

void append_escaped(std::string& out, char c) {
  if (const char* escape = short_escape(c)) {
    out += escape;
    return;
  }
  // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and would
  // be escaped one by one instead of passing through as UTF-8.
  const auto code = static_cast<unsigned char>(c);
  if (code >= 0x20 && code != 0x7F) {
    out += c;
    return;
  }
  append_code_escape(out, code);
}

/// The value of a base64 digit, or -1 for a byte that is none.
int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

/// How many "=" end a group of four: 0 to 2 at the end of the text, and
/// none before it; -1 for a misplaced one.
int padding_of(std::string_view group, bool last) {
  const int pads = group[3] != '=' ? 0 : group[2] != '=' ? 1 : 2;
  if (pads > 0 && !last) return -1;
  if (group[0] == '=' || group[1] == '=') return -1;
  if (pads == 0 && group[2] == '=') return -1;
  return pads;
}

}  // namespace

bool decode_base64(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const std::string_view group = text.substr(at, 4);
    const int pads = padding_of(group, at + 4 == text.size());
    if (pads < 0) return false;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4 - pads; ++i) {
      const int digit = base64_digit(group[static_cast<std::size_t>(i)]);
      if (digit < 0) return false;
      bits |= static_cast<std::uint32_t>(digit) << (18 - 6 * i);
    }
    out += static_cast<char>((bits >> 16) & 0xFF);
    if (pads < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (pads < 1) out += static_cast<char>(bits & 0xFF);
  }
  return true;
}

bool read_json_text(std::string_view value, std::string& bytes) {
  if (!value.starts_with(kBase64Mark)) {
    bytes.assign(value);
    return true;
  }
  return decode_base64(value.substr(kBase64Mark.size()), bytes);
}

bool is_valid_utf8(std::string_view bytes) {
  JsonTextForm form;
  form.feed(bytes);
  return form.well_formed_utf8();
}

// Padding is added whenever the size is not a multiple of 3, so a caller that encodes in pieces
// must pass multiples of 3 until the last one. Empty input appends nothing.
void append_base64(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group =
        (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]))
         << 16) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1]))
         << 8) |
        static_cast<unsigned char>(bytes[at + 2]);
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  const std::size_t left = bytes.size() - at;
  if (left == 0) return;
  // The missing low bytes count as zero: "M" (0x4D) gives the indexes 19 and 16, so "TQ==".
  std::uint32_t group =
      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
  if (left == 2) {
    group |=
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1]))
        << 8;
  }
  out += kAlphabet[(group >> 18) & 0x3F];
  out += kAlphabet[(group >> 12) & 0x3F];
  out += left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
  out += '=';
}

void JsonTextForm::feed(std::string_view piece) {
  if (head_.size() < kBase64Mark.size()) {
    head_.append(piece.substr(0, kBase64Mark.size() - head_.size()));
  }
  if (!valid_) return;
  for (const char c : piece) {
    const auto byte = static_cast<unsigned char>(c);
    if (continuations_due_ > 0) {
      if (byte < low_ || byte > high_) {
        valid_ = false;
        return;
      }
      // A narrowed range holds for the second byte only, so it is widened again for the bytes
      // after it.
      low_ = 0x80;
      high_ = 0xBF;
      --continuations_due_;
      continue;
    }
    // The ranges of the second byte rule out overlongs, surrogates and code
    // points above U+10FFFF.
    if (byte < 0x80) continue;
    if (byte >= 0xC2 && byte <= 0xDF) {
      continuations_due_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      continuations_due_ = 2;
      if (byte == 0xE0) low_ = 0xA0;
      if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      continuations_due_ = 3;
      if (byte == 0xF0) low_ = 0x90;
      if (byte == 0xF4) high_ = 0x8F;
    } else {
      valid_ = false;
      return;
    }
  }
}

bool JsonTextForm::well_formed_utf8() const {
  // A count still above zero means that the text ended inside a sequence.
  return valid_ && continuations_due_ == 0;
}

bool JsonTextForm::as_text() const {
  return well_formed_utf8() && head_ != kBase64Mark;
}

JsonTextWriter::JsonTextWriter(std::string& out, bool as_text)
    : out_(out), as_text_(as_text) {
  out_ += '"';
  if (!as_text_) out_ += kBase64Mark;
}

void JsonTextWriter::feed(std::string_view piece) {
  if (as_text_) {
    feed_text(piece);
  } else {
    feed_base64(piece);
  }
}

void JsonTextWriter::feed_text(std::string_view piece) {
  for (const char c : piece) {
    const auto byte = static_cast<unsigned char>(c);
    if (held_c2_) {
      held_c2_ = false;
      // 0xC2 and a byte up to 0x9F: a C1 control (U+0080 to U+009F), which
      // a terminal may take as the start of a control sequence.
      if (byte <= 0x9F) {
        append_code_escape(out_, byte);
        continue;
      }
      out_ += '\xC2';
    }
    if (byte == 0xC2) {
      held_c2_ = true;
      continue;
    }
    append_escaped(out_, c);
  }
}

void JsonTextWriter::feed_base64(std::string_view piece) {
  // carry_ holds at most two bytes between calls. With two carried and five arriving, one
  // completes the group, three are encoded at once and one is carried on.
  if (!carry_.empty()) {
    const std::size_t fill = std::min(3 - carry_.size(), piece.size());
    carry_.append(piece.substr(0, fill));
    piece.remove_prefix(fill);
    if (carry_.size() < 3) return;
    append_base64(out_, carry_);
    carry_.clear();
  }
  const std::size_t whole = piece.size() - piece.size() % 3;
  append_base64(out_, piece.substr(0, whole));
  carry_.assign(piece.substr(whole));
}

void JsonTextWriter::finish() {
  // Only one of the two holdings can be filled, depending on the form, so the other step adds
  // nothing.
  if (held_c2_) out_ += '\xC2';
  held_c2_ = false;
  append_base64(out_, carry_);
  carry_.clear();
  out_ += '"';
}

void JsonUtf8TextWriter::start(bool as_text) {
  writer_.emplace(out_, as_text);
  // The held bytes must go out before the rest of the piece, which feed passes on after this
  // returns.
  writer_->feed(head_);
  head_.clear();
}

void JsonUtf8TextWriter::feed(std::string_view piece) {
  if (!writer_) {
    const std::size_t fill =
        std::min(kBase64Mark.size() - head_.size(), piece.size());
    // Only as many bytes as the mark has are held. A text that begins with the mark is encoded
    // whole, its own mark included, behind the one the writer adds.
    head_.append(piece.substr(0, fill));
    piece.remove_prefix(fill);
    if (head_.size() < kBase64Mark.size()) return;
    start(head_ != kBase64Mark);
  }
  writer_->feed(piece);
}

void JsonUtf8TextWriter::finish() {
  // A text shorter than the mark cannot begin with it.
  if (!writer_) start(true);
  writer_->finish();
}

void append_json_text(std::string& out, std::string_view bytes) {
  JsonTextForm form;
  form.feed(bytes);
  JsonTextWriter writer(out, form.as_text());
  writer.feed(bytes);
  writer.finish();
}
