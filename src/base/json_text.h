#pragma once

#include <string>
#include <string_view>

/// True when bytes are well-formed UTF-8: no overlong forms, no surrogates
/// (U+D800 to U+DFFF), nothing above U+10FFFF, no cut sequence.
bool is_valid_utf8(std::string_view bytes);

/// Appends bytes in standard base64 (RFC 4648 alphabet, "=" padding).
void append_base64(std::string& out, std::string_view bytes);

/// Appends bytes as a JSON string value, quotes included. Valid UTF-8 goes
/// in as text, with the characters JSON forbids escaped (\" \\ \b \f \n \r
/// \t, other controls as \u00XX), and DEL and the C1 controls escaped as
/// \u00XX too, so that a record is safe text on a terminal; any other byte string becomes "base64:"
/// followed by its base64, the convention exiftool -j uses for binary values.
void append_json_text(std::string& out, std::string_view bytes);
