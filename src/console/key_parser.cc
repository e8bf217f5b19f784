/*
 * Turns terminal bytes into keys and cursor reports with a state machine that takes one byte per
 * call. feed hands the byte to the handler of the current state, and an unfinished sequence lives
 * in state_, parameters_ and utf8_ between calls. A byte that cannot continue a sequence closes it
 * as one or more keys and then starts afresh through feed_ground, so it is not lost. timeout does
 * the closing when no further byte arrives; without it a lone ESC would stay pending.
 */
#include "console/key_parser.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace {

/// The decimal number text begins with; 0 when there is none or it does not
/// fit an int (atoi would wrap it onto some real key).
int leading_number(std::string_view text) {
  int value = 0;
  // from_chars stops at the first non-digit, so 15;2 gives 15 and a modifier after the key number
  // is ignored.
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0;
}

TerminalInput key(int code) {
  return {TerminalInput::Kind::kKey, code, 0, 0};
}

bool is_final(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

/// The key of a sequence that ends in a letter: ESC [ x, ESC [ 1 ; m x or
/// ESC O x.
int letter_key(unsigned char letter) {
  struct LetterKey {
    unsigned char letter;
    int key;
  };
  static constexpr LetterKey kKeys[] = {
      {'A', KeyParser::kUp},         {'B', KeyParser::kDown},
      {'C', KeyParser::kRight},      {'D', KeyParser::kLeft},
      {'H', KeyParser::kHome},       {'F', KeyParser::kEnd},
      {'P', KeyParser::kF1},         {'Q', KeyParser::kF1 + 0x100},
      {'R', KeyParser::kF1 + 0x200}, {'S', KeyParser::kF1 + 0x300},
  };
  for (const LetterKey& k : kKeys)
    if (k.letter == letter) return k.key;
  return KeyParser::kOther;
}

/// The key of ESC [ n ~ (VT220 editing and function keys).
int tilde_key(int n) {
  switch (n) {
    case 1:
    case 7:
      return KeyParser::kHome;
    case 4:
    case 8:
      return KeyParser::kEnd;
    case 2:
      return KeyParser::kInsert;
    case 3:
      return KeyParser::kDelete;
    case 5:
      return KeyParser::kPageUp;
    case 6:
      return KeyParser::kPageDown;
    case 23:
      return KeyParser::kF11;
    case 24:
      return KeyParser::kF12;
    default:
      break;
  }
  // Numbers 11 to 15 are F1 to F5 and 17 to 21 are F6 to F10. The gap at 16 is why the second
  // range subtracts 12: 17 gives 0x3B00 + 5 * 0x100 = 0x4000, the next after F5 at 0x3F00.
  if (n >= 11 && n <= 15) return KeyParser::kF1 + (n - 11) * 0x100;
  if (n >= 17 && n <= 21) return KeyParser::kF1 + (n - 12) * 0x100;
  return KeyParser::kOther;
}

/// Parses "row;column" of a cursor report; both must be plain numbers.
bool parse_report(const std::string& p, int& row, int& column) {
  std::size_t semi = p.find(';');
  if (semi == std::string::npos || semi == 0 || semi + 1 == p.size())
    return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (i != semi && (p[i] < '0' || p[i] > '9')) return false;
  // At most five digits a side keeps both numbers within an int, so leading_number cannot fail
  // below.
  if (semi > 5 || p.size() - semi - 1 > 5) return false;
  row = leading_number(p);
  column = leading_number(std::string_view(p).substr(semi + 1));
  return true;
}

// The length of the character that lead begins, or 0 when it begins none: ASCII, continuation
// bytes, 0xC0 and 0xC1 (overlong forms only) and bytes above 0xF4.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Only the byte right after the lead has a narrower range: it shuts out overlong forms (0xE0,
// 0xF0), surrogates (0xED) and values above U+10FFFF (0xF4).
bool utf8_fits(const std::string& so_far, unsigned char b) {
  if (b < 0x80 || b > 0xBF) return false;
  if (so_far.size() != 1) return true;
  auto lead = static_cast<unsigned char>(so_far[0]);
  if (lead == 0xE0) return b >= 0xA0;
  if (lead == 0xED) return b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90;
  if (lead == 0xF4) return b <= 0x8F;
  return true;
}

}  // namespace

void KeyParser::feed(unsigned char byte, std::vector<TerminalInput>& out) {
  switch (state_) {
    case State::kGround:
      feed_ground(byte, out);
      return;
    case State::kEscape:
      if (byte == '[') {
        parameters_.clear();
        state_ = State::kCsi;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else {
        // ESC then an ordinary byte: Esc typed ahead of another key.
        out.push_back(key(kEsc));
        // Ground comes first, since feed_ground may move on to another state: after ESC ESC the
        // second ESC is pending again.
        state_ = State::kGround;
        feed_ground(byte, out);
      }
      return;
    case State::kCsi:
      feed_csi(byte, out);
      return;
    case State::kLinuxFunction:
    case State::kSs3:
      feed_final(byte, out);
      return;
    case State::kUtf8:
      feed_utf8(byte, out);
      return;
  }
}

void KeyParser::timeout(std::vector<TerminalInput>& out) {
  if (state_ == State::kEscape)
    out.push_back(key(kEsc));
  else if (state_ == State::kUtf8)
    emit_utf8_bytes(out);
  else if (state_ != State::kGround)
    out.push_back(key(kOther));
  state_ = State::kGround;
}

void KeyParser::feed_ground(unsigned char byte,
                            std::vector<TerminalInput>& out) {
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (std::size_t n = utf8_length(byte); n != 0) {
    utf8_.assign(1, static_cast<char>(byte));
    utf8_length_ = n;
    state_ = State::kUtf8;
  } else {
    out.push_back(key(byte));
  }
}

void KeyParser::feed_csi(unsigned char byte, std::vector<TerminalInput>& out) {
  // Tested before is_final, whose range holds '[' too; only right after ESC [ does it open a Linux
  // function key.
  if (byte == '[' && parameters_.empty()) {
    state_ = State::kLinuxFunction;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    // Surplus parameter bytes are dropped but still swallowed, so a long sequence stays one key
    // and does not spill out as typed characters.
    if (parameters_.size() < kMaxParameters)
      parameters_ += static_cast<char>(byte);
  } else if (is_final(byte)) {
    state_ = State::kGround;
    out.push_back(finish_csi(byte));
  } else {
    // A control byte cuts the sequence short; it is a key of its own.
    state_ = State::kGround;
    out.push_back(key(kOther));
    feed_ground(byte, out);
  }
}

void KeyParser::feed_final(unsigned char byte,
                           std::vector<TerminalInput>& out) {
  bool linux_function = state_ == State::kLinuxFunction;
  state_ = State::kGround;
  if (!is_final(byte)) {
    out.push_back(key(kOther));
    feed_ground(byte, out);
  } else if (linux_function) {
    // The Linux console sends ESC [ [ A to ESC [ [ E for F1 to F5.
    bool f1_to_f5 = byte >= 'A' && byte <= 'E';
    out.push_back(key(f1_to_f5 ? kF1 + (byte - 'A') * 0x100 : kOther));
  } else {
    out.push_back(key(letter_key(byte)));
  }
}

void KeyParser::feed_utf8(unsigned char byte, std::vector<TerminalInput>& out) {
  if (!utf8_fits(utf8_, byte)) {
    emit_utf8_bytes(out);
    state_ = State::kGround;
    feed_ground(byte, out);
    return;
  }
  utf8_ += static_cast<char>(byte);
  if (utf8_.size() < utf8_length_) return;
  state_ = State::kGround;
  auto lead = static_cast<unsigned char>(utf8_[0]);
  // The mask keeps the payload bits of the lead, five for a length of 2. 0xC3 0xA9 gives 3, then 3
  // << 6 | 0x29 = 0xE9.
  char32_t cp = lead & (0x7F >> utf8_length_);
  for (std::size_t i = 1; i < utf8_.size(); ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(utf8_[i]) & 0x3F);
  out.push_back(key(cp < 0x100 ? static_cast<int>(cp) : kOther));
}

TerminalInput KeyParser::finish_csi(unsigned char final_byte) const {
  TerminalInput report{TerminalInput::Kind::kCursorReport, 0, 0, 0};
  // Tried first, because R is also a letter key: 1;5 before it is a report of row 1, column 5,
  // while R alone falls through to F3.
  if (final_byte == 'R' && parse_report(parameters_, report.row, report.column))
    return report;
  if (final_byte == '~') return key(tilde_key(leading_number(parameters_)));
  bool plain_or_modified =
      parameters_.empty() || parameters_.rfind("1;", 0) == 0;
  return key(plain_or_modified ? letter_key(final_byte) : kOther);
}

void KeyParser::emit_utf8_bytes(std::vector<TerminalInput>& out) {
  // The cast keeps bytes from 0x80 up positive where char is signed.
  for (char c : utf8_) out.push_back(key(static_cast<unsigned char>(c)));
  utf8_.clear();
}
