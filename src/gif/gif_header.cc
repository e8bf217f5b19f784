#include "gif/gif_header.h"

#include <string_view>

#include "base/ascii_case.h"
#include "gif/block_transfer.h"
#include "gif/gif_layout.h"
#include "run/run_state.h"

namespace {

/// A three-character header field; a zero byte ends it early.
std::string_view header_text(const std::uint8_t* bytes) {
  const char* text = reinterpret_cast<const char*>(bytes);
  std::size_t length = 0;
  while (length < 3 && text[length] != '\0') ++length;
  return {text, length};
}

}  // namespace

long read_header(RunState& rs) {
  const long got = read_source_full(rs, rs.transfer_buffer, kHeaderSize);
  take_header(rs);
  return got;
}

void report_not_gif(RunState& rs) {
  rs.con.printf(" \n%s is not recognized as GIF format.\n",
                rs.source_file.c_str());
  rs.list_file_problem(rs.source_file.name(), "not a GIF file");
  rs.some_file_warned = true;
}

void take_header(RunState& rs) {
  const std::uint8_t* header = rs.transfer_buffer;
  rs.signature.assign(header_text(header + kSignatureOffset));
  rs.version.assign(header_text(header + kVersionOffset));
  rs.screen_width = read_le16(header + kWidthOffset);
  rs.screen_height = read_le16(header + kHeightOffset);
  rs.global_table_flag = header[kPackedOffset] & kColourTableFlag;
}

bool has_gif_signature(const RunState& rs) {
  return equal_ignoring_case(rs.signature.view(), "GIF");
}

void take_global_table_size(RunState& rs, std::uint8_t packed) {
  rs.global_colors = colour_entries(packed);
  rs.global_table_bytes = 3 * static_cast<std::int32_t>(rs.global_colors);
}
