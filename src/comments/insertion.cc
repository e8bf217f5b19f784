#include "comments/insertion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "gif/block_transfer.h"
#include "gif/gif_layout.h"
#include "gif/gif_signature.h"
#include "gif/overwrite_guard.h"
#include "run/run_state.h"

namespace {

/// Put before the name and the system's reason when the text file whose
/// bytes become the new comment will not open.
constexpr char kCommentFileOpenFailed[] = "\n\nError opening text file";

/// The end mark of a text file written by the extract command.
constexpr std::uint8_t kCtrlZ = 0x1A;

/// The text file's own name and extension: "*" stands for the source's name,
/// and a name without extension gets ".TXT".
std::string text_file_leaf(const RunState& rs) {
  std::string leaf(rs.tfile.view() == "*" ? rs.sfile.view() : rs.tfile.view());
  leaf += rs.text.empty() ? std::string_view(".TXT") : rs.text.view();
  return leaf;
}

/// The text file as named beside the source: the drive and directory typed,
/// or the source's where none was typed.
std::string beside_source(const RunState& rs) {
  std::string name(rs.tdrive.empty() ? rs.sdrive.view() : rs.tdrive.view());
  name += rs.tdir.empty() ? rs.sdir.view() : rs.tdir.view();
  return name + text_file_leaf(rs);
}

/// A text file named without a drive or directory, for a source that is not
/// in the current directory, is looked for in two places.
bool has_second_place(const RunState& rs) {
  return rs.tdrive.empty() && rs.tdir.empty() &&
         !(rs.sdrive.empty() && rs.sdir.empty());
}

/// True when a file of that name is there (it is the same file as itself).
bool exists(RunState& rs, const std::string& name) {
  return rs.disk.same_file(name, name);
}

/// Reports a text file that did not open, naming both places it was looked
/// for when it is in neither.
void report_text_file(RunState& rs) {
  const std::string_view first(rs.text_file.name());
  if (!has_second_place(rs) || exists(rs, std::string(first))) {
    rs.report_failed_open(kCommentFileOpenFailed, first);
    return;
  }
  // The picnote: line names one file, the one beside the source, and tells
  // of the other place after it.
  const std::string reason = rs.disk.last_error();
  const std::string second = rs.disk.resolve_case(text_file_leaf(rs));
  std::string tried(first);
  tried += " or " + second;
  rs.con.eprintf("%s %s: %s\n", kCommentFileOpenFailed, tried.c_str(),
                 reason.c_str());
  rs.list_file_problem(first, reason + " (nor " + second + ")");
  rs.some_file_failed = true;
}

/// Reads the next piece of the text file into transfer_buffer; bytes the file
/// no longer supplies are zero, so the piece always matches its size byte.
void read_text_piece(RunState& rs, std::size_t count) {
  long got = rs.disk.read(rs.thandle, rs.transfer_buffer, count);
  std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
  std::memset(rs.transfer_buffer + have, 0, count - have);
}

void write_sub_block(RunState& rs, const std::uint8_t* data,
                     std::size_t count) {
  write_dest_byte(rs.transfer_parts(), static_cast<unsigned>(count));
  write_dest(rs.transfer_parts(), data, count);
}

/// Writes the text file's last bytes (at most one sub-block and one byte):
/// the final byte is left out when it is the Ctrl-Z of an extracted file.
void write_tail(RunState& rs, std::size_t count) {
  read_text_piece(rs, count);
  if (count > 0 && rs.transfer_buffer[count - 1] == kCtrlZ) --count;
  const std::size_t first = std::min(count, kMaxSubBlock);
  if (first > 0) write_sub_block(rs, rs.transfer_buffer, first);
  if (count > first)
    write_sub_block(rs, rs.transfer_buffer + first, count - first);
}

/// Writes the comment given on the command line (or read from standard
/// input): every byte, in pieces of 255 and one last piece of the rest.
void write_given_comment(RunState& rs) {
  write_dest_byte(rs.transfer_parts(), kExtensionIntroducer);
  write_dest_byte(rs.transfer_parts(), kCommentLabel);
  std::string_view text = rs.comment_text;
  while (!text.empty()) {
    const std::size_t piece = std::min(text.size(), kMaxSubBlock);
    write_sub_block(rs, reinterpret_cast<const std::uint8_t*>(text.data()),
                    piece);
    text.remove_prefix(piece);
  }
  write_dest_byte(rs.transfer_parts(), 0);
}

/// Writes the whole comment extension: every byte of the text file, its
/// last one only when it is not Ctrl-Z, in pieces of 255 and one last piece
/// of the rest. Nothing at all when the text file cannot be opened.
void write_comment_extension(RunState& rs) {
  if (rs.comment_given) {
    write_given_comment(rs);
    return;
  }
  rs.thandle = rs.disk.open_read(rs.text_file.name());
  if (rs.thandle == -1) {
    report_text_file(rs);
    return;
  }
  const long length = std::clamp<long>(
      rs.disk.length(rs.thandle), 0, std::numeric_limits<std::int32_t>::max());
  // flen counts the file's bytes still to read; the last sub-block and a
  // possible Ctrl-Z behind it are read together.
  auto flen = static_cast<std::int32_t>(length);
  write_dest_byte(rs.transfer_parts(), kExtensionIntroducer);
  write_dest_byte(rs.transfer_parts(), kCommentLabel);
  const auto nbytes = static_cast<std::int32_t>(kMaxSubBlock);
  while (flen > nbytes + 1) {
    read_text_piece(rs, kMaxSubBlock);
    write_sub_block(rs, rs.transfer_buffer, kMaxSubBlock);
    flen -= nbytes;
  }
  write_tail(rs, static_cast<std::size_t>(flen));
  write_dest_byte(rs.transfer_parts(), 0);
  rs.disk.close(rs.thandle);
}

}  // namespace

std::string find_text_file(RunState& rs) {
  std::string beside = rs.disk.resolve_case(beside_source(rs));
  if (!has_second_place(rs) || exists(rs, beside)) return beside;
  std::string here = rs.disk.resolve_case(text_file_leaf(rs));
  return exists(rs, here) ? here : beside;
}

bool take_text_from_standard_input(RunState& rs) {
  if (rs.command != Command::kCreate || rs.text_file.view() != "-") return true;
  rs.thandle = rs.disk.open_standard_input();
  if (rs.thandle == -1) {
    rs.report_failed_open(kCommentFileOpenFailed, "-");
    return false;
  }
  // Read once, whole: every file of the run takes the same text, and a pipe
  // cannot be read a second time.
  rs.comment_text.clear();
  for (;;) {
    const long got =
        rs.disk.read(rs.thandle, rs.transfer_buffer, kByteBufferSize);
    if (got < 0) {
      rs.report_failed_open("\n\nError reading text file", "-");
      rs.disk.close(rs.thandle);
      rs.thandle = -1;
      return false;
    }
    if (got == 0) break;
    rs.comment_text.append(reinterpret_cast<const char*>(rs.transfer_buffer),
                           static_cast<std::size_t>(got));
  }
  rs.disk.close(rs.thandle);
  rs.thandle = -1;
  if (!rs.comment_text.empty() && rs.comment_text.back() == kCtrlZ) {
    rs.comment_text.pop_back();
  }
  rs.comment_given = true;
  rs.text_file.clear();
  return true;
}

bool text_file_opens(RunState& rs) {
  if (rs.command != Command::kCreate || rs.text_file.empty() ||
      rs.text_file.view().find_first_of("*?") != std::string_view::npos) {
    return true;
  }
  // The parts stay as typed; each file of the run derives its name again.
  rs.text_file.assign(find_text_file(rs));
  rs.thandle = rs.disk.open_read(rs.text_file.name());
  if (rs.thandle == -1) {
    report_text_file(rs);
    return false;
  }
  // A GIF file named as the text file is most often a source the shell
  // expanded from an unquoted pattern: it would become a comment.
  const bool gif = begins_with_gif_signature(rs.disk, rs.thandle);
  rs.disk.close(rs.thandle);
  rs.thandle = -1;
  if (gif) refuse_gif_text_file(rs, rs.text_file.name());
  return !gif;
}

void put_comments(RunState& rs) {
  write_comment_extension(rs);
}

void new_comments(RunState& rs) {
  write_comment_extension(rs);
}
