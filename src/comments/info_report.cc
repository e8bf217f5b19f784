#include "comments/info_report.h"

#include <charconv>
#include <string_view>

#include "base/fixed_text.h"
#include "run/run_state.h"

namespace {

/// The decimal digits of value.
template <std::size_t N>
void set_decimal(FixedText<N>& field, std::uint16_t value) {
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  field.assign(
      std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

/// The end of an entry's second line: interlace and comment state.
void print_tail(RunState& rs) {
  if (!rs.interlaced) rs.con.print("non");
  rs.con.print("interlaced ");
  if (rs.comment_flag) rs.con.print("with Comments");
  rs.con.print("\n");
}

void print_full_entry(RunState& rs) {
  rs.goto_remembered();
  // Both sizes are unsigned 16-bit, so an int shows 65535 as it is.
  rs.con.printf("%s\n        %s - %d X %d, %d colors ", rs.source_file.c_str(),
                rs.version.c_str(), static_cast<int>(rs.screen_width),
                static_cast<int>(rs.screen_height),
                static_cast<int>(rs.global_colors));
  print_tail(rs);
  rs.store_cursor();
}

/// The filtered listing: an entry only when the size text holds the search
/// string.
void print_filtered_entry(RunState& rs) {
  if (!size_text_holds(rs, rs.screen_width, rs.screen_height)) return;
  rs.goto_remembered();
  rs.con.printf(" \nFound in : %s\n        %s, %d colors ",
                rs.source_file.c_str(), rs.version.c_str(),
                static_cast<int>(rs.global_colors));
  print_tail(rs);
  rs.store_cursor();
  ++rs.foundcount;
}

}  // namespace

bool size_text_holds(RunState& rs, std::uint16_t width, std::uint16_t height) {
  FixedText<6> swidth;
  FixedText<6> sheight;
  FixedText<12> resolution;
  set_decimal(swidth, width);
  set_decimal(sheight, height);
  resolution.assign(swidth.view());
  resolution.append("X");
  resolution.append(sheight.view());
  return resolution.view().find(rs.search_text.view()) !=
         std::string_view::npos;
}

void print_info_entry(RunState& rs) {
  if (rs.search_text.empty()) {
    print_full_entry(rs);
  } else {
    print_filtered_entry(rs);
  }
}
