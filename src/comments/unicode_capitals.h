#pragma once

#include <string>
#include <string_view>

/// text with every letter in its Unicode capital, one character for one
/// (utf8proc's upper case mapping: "café" gives "CAFÉ", "σίσυφος"
/// "ΣΊΣΥΦΟΣ"). The search heading shows the search string so, since the
/// search compares letters without regard to case beyond ASCII too. Bytes
/// that are not valid UTF-8 are kept as they are.
std::string unicode_capitals(std::string_view text);
