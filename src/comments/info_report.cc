/*
 * Prints one GIF's entry in the information listing, either for every file or, when a search text
 * is given, only for files whose screen size contains it. Each entry starts at the remembered
 * cursor position and stores the new one when done, so successive entries follow on from each
 * other.
 */
#include "comments/info_report.h"

#include <charconv>
#include <string_view>

#include "base/fixed_text.h"

namespace {

/// The decimal digits of value.
template <std::size_t N>
void set_decimal(FixedText<N>& field, std::uint16_t value) {
  // The largest value, 65535, takes five digits, so the conversion always fits and its error code
  // needs no check.
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  field.assign(
      std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

/// The end of an entry's second line: interlace and comment state.
void print_tail(const InfoEntry& entry) {
  Console& con = entry.screen.con;
  if (!entry.interlaced) con.print("non");
  con.print("interlaced ");
  if (entry.has_comment) con.print("with Comments");
  con.print("\n");
}

void print_full_entry(const InfoEntry& entry) {
  const GifHeaderFacts& header = entry.header;
  entry.screen.goto_remembered();
  // Both sizes are unsigned 16-bit, so an int shows 65535 as it is.
  entry.screen.con.printf("%s\n        %s - %d X %d, %d colors ",
                          entry.source_file.c_str(), header.version.c_str(),
                          static_cast<int>(header.screen_width),
                          static_cast<int>(header.screen_height),
                          static_cast<int>(header.global_colors));
  print_tail(entry);
  entry.screen.store_cursor();
}

/// The filtered listing: an entry only when the size text holds the search
/// string.
void print_filtered_entry(const InfoEntry& entry) {
  const GifHeaderFacts& header = entry.header;
  // The test comes before any cursor movement, so a file that does not match leaves the screen and
  // the count untouched.
  if (!size_text_holds(entry.search_text, header.screen_width,
                       header.screen_height)) {
    return;
  }
  entry.screen.goto_remembered();
  entry.screen.con.printf(" \nFound in : %s\n        %s, %d colors ",
                          entry.source_file.c_str(), header.version.c_str(),
                          static_cast<int>(header.global_colors));
  print_tail(entry);
  entry.screen.store_cursor();
  // Counts printed matches only; the unfiltered listing leaves the counter alone.
  ++entry.foundcount;
}

}  // namespace

// The search is a plain, case-sensitive substring match over width, capital X and height. For 320
// by 200 the text is 320X200, so 320, 0X2 and X200 all match, while 320x200 does not. The longest
// possible text, 65535X65535, has 11 characters.
bool size_text_holds(std::string_view search_text, std::uint16_t width,
                     std::uint16_t height) {
  FixedText<6> swidth;
  FixedText<6> sheight;
  FixedText<12> resolution;
  set_decimal(swidth, width);
  set_decimal(sheight, height);
  resolution.assign(swidth.view());
  resolution.append("X");
  resolution.append(sheight.view());
  return resolution.view().find(search_text) != std::string_view::npos;
}

void print_info_entry(const InfoEntry& entry) {
  if (entry.search_text.empty()) {
    print_full_entry(entry);
  } else {
    print_filtered_entry(entry);
  }
}
