#pragma once

#include <string>
#include <string_view>

/// A file name as a line of a script's input: text that stands for one
/// name only. Printable ASCII and valid UTF-8 stand for themselves; a
/// backslash is written "\\"; control bytes (a line end among them), DEL,
/// C1 controls and bytes that are not valid UTF-8 are written "\xHH" with
/// lower-case digits. So "bad\xff" typed as such (written "bad\\xff") and a
/// name ending in the byte 0xFF ("bad\xff") never print alike, and a name
/// with a line end in it is still one line.
std::string escaped_name(std::string_view name);
