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

namespace {

/// Put before the name and the system's reason when the text file whose
/// bytes become the new comment will not open.
constexpr char kCommentFileOpenFailed[] = "\n\nError opening text file";

/// The end mark of a text file written by the extract command.
constexpr std::uint8_t kCtrlZ = 0x1A;

/// The text file's own name and extension: "*" stands for the source's name,
/// and a name without extension gets ".TXT".
std::string text_file_leaf(const CommentInsertion& insertion) {
  const NamePartFields& typed = insertion.text_parts;
  std::string leaf(typed.name.view() == "*" ? insertion.source_parts.name.view()
                                            : typed.name.view());
  leaf += typed.extension.empty() ? std::string_view(".TXT")
                                  : typed.extension.view();
  return leaf;
}

/// The text file as named beside the source: the drive and directory typed,
/// or the source's where none was typed.
std::string beside_source(const CommentInsertion& insertion) {
  const NamePartFields& typed = insertion.text_parts;
  const NamePartFields& source = insertion.source_parts;
  std::string name(typed.drive.empty() ? source.drive.view()
                                       : typed.drive.view());
  name += typed.directory.empty() ? source.directory.view()
                                  : typed.directory.view();
  return name + text_file_leaf(insertion);
}

/// A text file named without a drive or directory, for a source that is not
/// in the current directory, is looked for in two places.
bool has_second_place(const CommentInsertion& insertion) {
  const NamePartFields& typed = insertion.text_parts;
  const NamePartFields& source = insertion.source_parts;
  return typed.drive.empty() && typed.directory.empty() &&
         !(source.drive.empty() && source.directory.empty());
}

/// True when a file of that name is there (it is the same file as itself).
bool exists(const CommentInsertion& insertion, const std::string& name) {
  return insertion.names.same_file(name, name);
}

/// Reports a text file that did not open, naming both places it was looked
/// for when it is in neither.
void report_text_file(const CommentInsertion& insertion) {
  FileReader& disk = insertion.transfer.disk;
  const std::string_view first(insertion.text_file.name());
  if (!has_second_place(insertion) || exists(insertion, std::string(first))) {
    insertion.problems.report_failed_open(kCommentFileOpenFailed, first);
    return;
  }
  // The picnote: line names one file, the one beside the source, and tells
  // of the other place after it.
  const std::string reason = disk.last_error();
  const std::string second =
      insertion.names.resolve_case(text_file_leaf(insertion));
  std::string tried(first);
  tried += " or " + second;
  insertion.transfer.screen.con.eprintf("%s %s: %s\n", kCommentFileOpenFailed,
                                        tried.c_str(), reason.c_str());
  insertion.problems.list_file_problem(first, reason + " (nor " + second + ")");
  insertion.problems.mark_failed();
}

/// Reads the next piece of the text file into transfer_buffer; bytes the file
/// no longer supplies are zero, so the piece always matches its size byte.
void read_text_piece(const CommentInsertion& insertion, std::size_t count) {
  FileReader& disk = insertion.transfer.disk;
  long got = disk.read(insertion.text_handle, insertion.transfer.buffer, count);
  std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
  std::memset(insertion.transfer.buffer + have, 0, count - have);
}

void write_sub_block(GifSink& copy, const std::uint8_t* data,
                     std::size_t count) {
  copy.write_byte(static_cast<std::uint8_t>(count));
  copy.write(data, count);
}

/// Writes the text file's last bytes (at most one sub-block and one byte):
/// the final byte is left out when it is the Ctrl-Z of an extracted file.
void write_tail(const CommentInsertion& insertion, GifSink& copy,
                std::size_t count) {
  read_text_piece(insertion, count);
  if (count > 0 && insertion.transfer.buffer[count - 1] == kCtrlZ) --count;
  const std::size_t first = std::min(count, kMaxSubBlock);
  if (first > 0) write_sub_block(copy, insertion.transfer.buffer, first);
  if (count > first)
    write_sub_block(copy, insertion.transfer.buffer + first, count - first);
}

/// Writes one comment extension of text: every byte, in pieces of 255 and
/// one last piece of the rest.
void write_comment_of(GifSink& copy, std::string_view text) {
  copy.write_byte(kExtensionIntroducer);
  copy.write_byte(kCommentLabel);
  while (!text.empty()) {
    const std::size_t piece = std::min(text.size(), kMaxSubBlock);
    write_sub_block(copy, reinterpret_cast<const std::uint8_t*>(text.data()),
                    piece);
    text.remove_prefix(piece);
  }
  copy.write_byte(0);
}

/// Writes the whole comment extension: every byte of the text file, its
/// last one only when it is not Ctrl-Z, in pieces of 255 and one last piece
/// of the rest. Nothing at all when the text file cannot be opened; true
/// when the extension was written.
bool write_comment_extension(const CommentInsertion& insertion, GifSink& copy) {
  FileReader& disk = insertion.transfer.disk;
  if (insertion.record_comments) {
    // An empty comment extension makes giflib's readers refuse the whole
    // file: an empty comment of a record is left out.
    bool written = false;
    for (const std::string& text : *insertion.record_comments) {
      if (text.empty()) continue;
      write_comment_of(copy, text);
      written = true;
    }
    return written;
  }
  if (insertion.comment_given) {
    write_comment_of(copy, insertion.comment_text);
    return true;
  }
  insertion.text_handle = disk.open_read(insertion.text_file.name());
  if (insertion.text_handle == -1) {
    report_text_file(insertion);
    return false;
  }
  const long length =
      std::clamp<long>(disk.length(insertion.text_handle), 0,
                       std::numeric_limits<std::int32_t>::max());
  // flen counts the file's bytes still to read; the last sub-block and a
  // possible Ctrl-Z behind it are read together.
  auto flen = static_cast<std::int32_t>(length);
  copy.write_byte(kExtensionIntroducer);
  copy.write_byte(kCommentLabel);
  const auto nbytes = static_cast<std::int32_t>(kMaxSubBlock);
  while (flen > nbytes + 1) {
    read_text_piece(insertion, kMaxSubBlock);
    write_sub_block(copy, insertion.transfer.buffer, kMaxSubBlock);
    flen -= nbytes;
  }
  write_tail(insertion, copy, static_cast<std::size_t>(flen));
  copy.write_byte(0);
  disk.close(insertion.text_handle);
  return true;
}

}  // namespace

std::string find_text_file(const CommentInsertion& insertion) {
  Directories& names = insertion.names;
  std::string beside = names.resolve_case(beside_source(insertion));
  if (!has_second_place(insertion) || exists(insertion, beside)) return beside;
  std::string here = names.resolve_case(text_file_leaf(insertion));
  return exists(insertion, here) ? here : beside;
}

bool take_text_from_standard_input(const CommentInsertion& insertion) {
  FileReader& disk = insertion.transfer.disk;
  if (!insertion.creating || insertion.text_file.view() != "-") return true;
  insertion.text_handle = disk.open_standard_input();
  if (insertion.text_handle == -1) {
    insertion.problems.report_failed_open(kCommentFileOpenFailed, "-");
    return false;
  }
  // Read once, whole: every file of the run takes the same text, and a pipe
  // cannot be read a second time.
  insertion.comment_text.clear();
  for (;;) {
    const long got = disk.read(insertion.text_handle, insertion.transfer.buffer,
                               kByteBufferSize);
    if (got < 0) {
      insertion.problems.report_failed_open("\n\nError reading text file", "-");
      disk.close(insertion.text_handle);
      insertion.text_handle = -1;
      return false;
    }
    if (got == 0) break;
    insertion.comment_text.append(
        reinterpret_cast<const char*>(insertion.transfer.buffer),
        static_cast<std::size_t>(got));
  }
  disk.close(insertion.text_handle);
  insertion.text_handle = -1;
  if (!insertion.comment_text.empty() &&
      insertion.comment_text.back() == kCtrlZ) {
    insertion.comment_text.pop_back();
  }
  insertion.comment_given = true;
  insertion.text_file.clear();
  return true;
}

bool text_file_opens(const CommentInsertion& insertion) {
  FileReader& disk = insertion.transfer.disk;
  if (!insertion.creating || insertion.text_file.empty() ||
      insertion.text_file.view().find_first_of("*?") !=
          std::string_view::npos) {
    return true;
  }
  // The parts stay as typed; each file of the run derives its name again.
  insertion.text_file.assign(find_text_file(insertion));
  insertion.text_handle = disk.open_read(insertion.text_file.name());
  if (insertion.text_handle == -1) {
    report_text_file(insertion);
    return false;
  }
  // A GIF file named as the text file is most often a source the shell
  // expanded from an unquoted pattern: it would become a comment.
  const bool gif = begins_with_gif_signature(disk, insertion.text_handle);
  disk.close(insertion.text_handle);
  insertion.text_handle = -1;
  if (gif) refuse_gif_text_file(insertion.problems, insertion.text_file.name());
  return !gif;
}

bool put_comments(const CommentInsertion& insertion, GifSink& copy) {
  return write_comment_extension(insertion, copy);
}

bool new_comments(const CommentInsertion& insertion, GifSink& copy) {
  return write_comment_extension(insertion, copy);
}
