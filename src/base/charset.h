#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

/// How the bytes of a comment from 0x80 up are read when they are shown or
/// searched. Bytes below 0x80 are ASCII (controls included) in all of them.
enum class Charset {
  /// Valid UTF-8 as UTF-8, anything else as code page 437 (see
  /// CharsetDecoder for how a long comment is decided).
  kAuto,
  kUtf8,   ///< UTF-8; bytes that are not valid UTF-8 stay as they are.
  kCp437,  ///< Code page 437, the set DOS showed text in.
  kLatin1  ///< ISO 8859-1.
};

/// The names --charset takes, as a message lists them.
inline constexpr std::string_view kCharsetNames =
    "auto, utf-8, cp437 or latin1";

/// The character set of a --charset name (ASCII case ignored); none for a
/// name that is not one of kCharsetNames.
std::optional<Charset> charset_named(std::string_view name);

/// Turns the bytes of one comment, handed over in pieces of any size, into
/// UTF-8 text. Only bytes from 0x80 up are converted (through the C
/// library's iconv, CP437 or ISO-8859-1 to UTF-8); bytes below stay as they
/// are, so controls reach the console's escaping as they came. Memory stays
/// bounded however long the comment: at most the three first bytes of a
/// UTF-8 sequence are held from one piece to the next.
///
/// kAuto decides per comment as far as one pass allows: as long as the
/// comment has shown only valid UTF-8 it is passed as UTF-8 (a sequence cut
/// between two pieces is held until it is whole); the first piece that holds
/// a byte that is not valid UTF-8 is converted whole as code page 437, and
/// so is the rest of the comment. A comment that fits one piece (the display
/// and find commands hand over whole sub-blocks, 3842 to 4080 bytes at a
/// time) is thus decided by all of its bytes; a longer one keeps as UTF-8 the
/// pieces before the one where it first breaks the rules, which were valid
/// UTF-8 themselves. A second pass cannot be had: the source may be a pipe.
class CharsetDecoder {
 public:
  /// What kUtf8 does with bytes that are not valid UTF-8: kKept passes them
  /// as they are (the console escapes them), kReplaced turns each into
  /// U+FFFD, so that the text is valid UTF-8 as a JSON string must be (a
  /// sequence cut between two pieces is then held until it is whole). The
  /// other sets always give valid UTF-8.
  enum class InvalidUtf8 { kKept, kReplaced };

  explicit CharsetDecoder(Charset charset,
                          InvalidUtf8 invalid = InvalidUtf8::kKept)
      : charset_(charset),
        replace_invalid_(invalid == InvalidUtf8::kReplaced) {}

  /// The UTF-8 text of piece: piece itself when nothing in it needs
  /// converting or holding, else the text put into scratch.
  std::string_view decode(std::string_view piece, std::string& scratch);
  /// The text of what is held at the end of the comment (a UTF-8 sequence
  /// cut short, in auto mode taken as code page 437, under kReplaced one
  /// U+FFFD a byte), put into scratch.
  std::string_view finish(std::string& scratch);

 private:
  std::string_view replace_invalid(std::string_view piece,
                                   std::string& scratch);
  /// The bytes held from the piece before, if any, followed by piece (in
  /// scratch then); held_ is left empty.
  std::string_view joined_to_held(std::string_view piece, std::string& scratch);

  Charset charset_;
  bool replace_invalid_;
  /// Auto mode: a byte that is not valid UTF-8 has been seen.
  bool taken_as_cp437_ = false;
  std::string held_;
};

/// The whole text of bytes in charset, as CharsetDecoder gives it.
std::string charset_text(Charset charset, std::string_view bytes);

/// The whole text of bytes in charset as valid UTF-8, for a JSON string:
/// charset_text, except that under kUtf8 the bytes that are not valid UTF-8
/// become U+FFFD (CharsetDecoder::InvalidUtf8::kReplaced). Under kAuto the
/// whole text decides, being in one piece.
std::string utf8_string_of(Charset charset, std::string_view bytes);

/// The bytes with every byte that is not part of valid UTF-8 replaced by
/// U+FFFD, so that they make a UTF-8 string.
std::string utf8_with_replacements(std::string_view bytes);

/// How many bytes at the start of bytes are ASCII (below 0x80); looked at a
/// word at a time, as the find command's fast route needs.
inline std::size_t ascii_prefix_length(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) {
    ++at;
  }
  return at;
}

/// Length of the valid UTF-8 sequence at the start of bytes: 1 for ASCII, 0
/// when the bytes there are not valid UTF-8, and -1 when they are the
/// beginning of a valid sequence that bytes cut short.
int utf8_sequence_at(std::string_view bytes);
