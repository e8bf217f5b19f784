#pragma once

#include <string>
#include <vector>

/// One thing the terminal sent: a key, or its answer to a cursor position
/// query (ESC [ row ; column R).
struct TerminalInput {
  enum class Kind { kKey, kCursorReport };
  Kind kind = Kind::kKey;
  /// The key as Console::take_key gives it: a character in the low byte, or a
  /// PC scan code in the high byte and 0 in the low byte for keys without one.
  int key = 0;
  int row = 0;
  int column = 0;

  bool operator==(const TerminalInput&) const = default;
};

/// Splits the bytes a terminal sends into keys and cursor reports. Escape
/// sequences of arrow and function keys (ESC [ ... final, ESC O x) are one
/// key each, never Esc; ESC is Esc only when nothing completes a sequence
/// with it before timeout(). A UTF-8 character is one key.
class KeyParser {
 public:
  static constexpr int kEsc = 27;
  static constexpr int kUp = 0x4800;
  static constexpr int kDown = 0x5000;
  static constexpr int kLeft = 0x4B00;
  static constexpr int kRight = 0x4D00;
  static constexpr int kHome = 0x4700;
  static constexpr int kEnd = 0x4F00;
  static constexpr int kPageUp = 0x4900;
  static constexpr int kPageDown = 0x5100;
  static constexpr int kInsert = 0x5200;
  static constexpr int kDelete = 0x5300;
  static constexpr int kF1 = 0x3B00;  ///< F1 to F10 follow one apart.
  static constexpr int kF11 = 0x8500;
  static constexpr int kF12 = 0x8600;
  /// A sequence this table does not name, or a character beyond Latin-1.
  static constexpr int kOther = 0xFF00;

  /// Takes one byte; appends whatever it completes to out.
  void feed(unsigned char byte, std::vector<TerminalInput>& out);
  /// Nothing more came in time: the sequence begun is taken as it stands.
  void timeout(std::vector<TerminalInput>& out);
  /// True while a sequence has begun and is not complete.
  bool pending() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kCsi, kLinuxFunction, kSs3, kUtf8 };
  static constexpr std::size_t kMaxParameters = 32;

  void feed_ground(unsigned char byte, std::vector<TerminalInput>& out);
  void feed_csi(unsigned char byte, std::vector<TerminalInput>& out);
  /// The last byte of ESC O x or ESC [ [ x.
  void feed_final(unsigned char byte, std::vector<TerminalInput>& out);
  void feed_utf8(unsigned char byte, std::vector<TerminalInput>& out);
  TerminalInput finish_csi(unsigned char final_byte) const;
  void emit_utf8_bytes(std::vector<TerminalInput>& out);

  State state_ = State::kGround;
  std::string parameters_;
  std::string utf8_;
  std::size_t utf8_length_ = 0;
};
