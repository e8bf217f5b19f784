#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// The mark a JSON string value of base64 begins with, the convention
/// exiftool -j uses for binary values.
inline constexpr std::string_view kBase64Mark = "base64:";

/// True when bytes are well-formed UTF-8: no overlong forms, no surrogates
/// (U+D800 to U+DFFF), nothing above U+10FFFF, no cut sequence.
bool is_valid_utf8(std::string_view bytes);

/// Appends bytes in standard base64 (RFC 4648 alphabet, "=" padding).
void append_base64(std::string& out, std::string_view bytes);

/// Reads base64 as append_base64 writes it (groups of four, "=" padding
/// at the end only) into out; false, with out unspecified, for anything
/// else.
bool decode_base64(std::string_view text, std::string& out);

/// The bytes a JSON string value written by append_json_text stands for,
/// from its decoded text: the text itself, or, after kBase64Mark, the bytes
/// of the base64. False when the base64 is not well-formed.
bool read_json_text(std::string_view value, std::string& bytes);

/// Decides, from a text handed over in pieces (a sequence may be split
/// between two), which form its JSON string value takes: the text itself
/// when it is well-formed UTF-8 that does not begin with kBase64Mark, so
/// that every value has one reading; base64 otherwise. Holds a few bytes,
/// however long the text.
class JsonTextForm {
 public:
  void feed(std::string_view piece);
  /// After the last piece: true for the text itself, false for base64.
  bool as_text() const;
  /// After the last piece: true when the pieces are well-formed UTF-8.
  bool well_formed_utf8() const;

 private:
  bool valid_ = true;
  int continuations_due_ = 0;  ///< Of the sequence under way.
  unsigned char low_ = 0x80;   ///< Range of the next continuation byte.
  unsigned char high_ = 0xBF;
  std::string head_;  ///< The first bytes, up to the mark's length.
};

/// Writes one JSON string value, quotes included, from a text handed over
/// in pieces, in the form JsonTextForm chose for the same text. As text, the
/// characters JSON forbids are escaped (\" \\ \b \f \n \r \t, other
/// controls as \u00XX), and DEL and the C1 controls as \u00XX too, so that a
/// record is safe text on a terminal. As base64, kBase64Mark comes first.
/// What each piece gives is appended to out at once, but for the one to
/// two bytes that wait for the next piece.
class JsonTextWriter {
 public:
  /// Appends the opening quote (and the mark).
  JsonTextWriter(std::string& out, bool as_text);
  void feed(std::string_view piece);
  /// Appends what was held back and the closing quote.
  void finish();

 private:
  void feed_text(std::string_view piece);
  void feed_base64(std::string_view piece);

  std::string& out_;
  bool as_text_;
  bool held_c2_ = false;  ///< A 0xC2 that may open a C1 control.
  std::string carry_;     ///< Bytes short of a base64 group.
};

/// Writes one JSON string value from a text handed over in pieces that is
/// known to be well-formed UTF-8 (a comment converted by --charset), in one
/// pass: the text itself, or base64 of it when it begins with kBase64Mark,
/// so that every value keeps one reading. The first bytes are held until
/// they show whether the mark is there; the rest goes out as JsonTextWriter
/// writes it.
class JsonUtf8TextWriter {
 public:
  explicit JsonUtf8TextWriter(std::string& out) : out_(out) {}
  void feed(std::string_view piece);
  /// Appends what was held back and the closing quote.
  void finish();

 private:
  void start(bool as_text);

  std::string& out_;
  std::string head_;  ///< The first bytes, until the form is known.
  std::optional<JsonTextWriter> writer_;
};

/// Appends bytes as one JSON string value, in the form and with the escapes
/// of JsonTextForm and JsonTextWriter.
void append_json_text(std::string& out, std::string_view bytes);
