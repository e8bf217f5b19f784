#include "gif/gif_record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/ascii_case.h"
#include "base/json_text.h"
#include "gif/gif_layout.h"

namespace {

/// Bytes an application extension's first sub-block names it with: an
/// 8-byte identifier and a 3-byte authentication code.
constexpr std::size_t kApplicationIdSize = 11;

/// The source looked at in place in the disk's read-ahead: the bytes are
/// taken from what peek shows and handed back with skip, and only the texts
/// kept are copied.
class SourceBytes {
 public:
  SourceBytes(Disk& disk, Handle handle) : disk_(disk), handle_(handle) {}
  ~SourceBytes() { give_back(); }
  SourceBytes(const SourceBytes&) = delete;
  SourceBytes& operator=(const SourceBytes&) = delete;

  /// The next byte; false at the end of the source or after a failed read.
  bool next(std::uint8_t& byte) {
    if (at_ == seen_ && !look()) return false;
    byte = data_[at_++];
    return true;
  }

  /// Takes up to count bytes, appended to kept unless it is null; returns
  /// how many there were.
  std::size_t take(std::size_t count, std::string* kept) {
    std::size_t taken = 0;
    while (taken < count && (at_ < seen_ || look())) {
      const std::size_t piece = std::min(count - taken, seen_ - at_);
      if (kept != nullptr) {
        kept->append(reinterpret_cast<const char*>(data_ + at_), piece);
      }
      at_ += piece;
      taken += piece;
    }
    return taken;
  }

  /// True when a read failed (rather than the source ending).
  bool failed() const { return failed_; }

 private:
  /// Hands back what was taken and looks at the bytes behind it.
  bool look() {
    give_back();
    if (failed_) return false;
    const long have = disk_.peek(handle_, data_);
    if (have < 0) failed_ = true;
    seen_ = have > 0 ? static_cast<std::size_t>(have) : 0;
    return seen_ > 0;
  }

  void give_back() {
    if (at_ > 0) disk_.skip(handle_, at_);
    at_ = seen_ = 0;
  }

  Disk& disk_;
  Handle handle_;
  const std::uint8_t* data_ = nullptr;
  std::size_t seen_ = 0;  ///< Bytes the last look showed.
  std::size_t at_ = 0;    ///< Of those, the ones taken.
  bool failed_ = false;
};

/// One walk. Each step returns false when the source ran out inside it.
class RecordWalk {
 public:
  RecordWalk(SourceBytes& in, GifRecord& record) : in_(in), record_(record) {}

  /// False when the file is no GIF.
  bool header() {
    std::string bytes;
    if (in_.take(kHeaderSize, &bytes) < kHeaderSize) return false;
    const auto* fields = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!equal_ignoring_case(
            std::string_view(bytes).substr(kSignatureOffset, 3), "GIF")) {
      return false;
    }
    record_.version = bytes.substr(kVersionOffset, 3);
    record_.width = read_le16(fields + kWidthOffset);
    record_.height = read_le16(fields + kHeightOffset);
    const std::uint8_t packed = fields[kPackedOffset];
    if ((packed & kColourTableFlag) != 0) {
      record_.global_colors = colour_entries(packed);
      record_.truncated = !skip_colour_table(packed);
    }
    return true;
  }

  /// The blocks up to the trailer or the end of the source.
  void blocks() {
    if (record_.truncated) return;
    std::uint8_t introducer = 0;
    while (in_.next(introducer)) {
      if (introducer == kTrailer) return;
      if (!block(introducer)) break;
    }
    record_.truncated = true;
  }

 private:
  bool block(std::uint8_t introducer) {
    switch (introducer) {
      case 0:
        // Padding some writers leave between blocks.
        return true;
      case kExtensionIntroducer:
        return extension();
      case kImageSeparator:
        return image();
      default:
        // A stray byte is read as a chain's size byte, as the scan reads it.
        return chain_from(introducer, nullptr);
    }
  }

  bool extension() {
    std::uint8_t label = 0;
    if (!in_.next(label)) return false;
    if (label == kCommentLabel) return comment();
    if (label == kApplicationLabel) return application();
    return chain(nullptr);
  }

  bool comment() {
    std::string text;
    const bool whole = chain(&text);
    record_.comments.push_back(std::move(text));
    return whole;
  }

  bool application() {
    std::uint8_t size = 0;
    if (!in_.next(size)) return false;
    std::string identifier;
    const std::size_t named = std::min<std::size_t>(size, kApplicationIdSize);
    const bool whole = in_.take(named, &identifier) == named &&
                       in_.take(size - named, nullptr) == size - named;
    record_.applications.push_back(std::move(identifier));
    return whole && chain(nullptr);
  }

  bool image() {
    ++record_.images;
    std::string descriptor;
    if (in_.take(kImagePositionSize + 1, &descriptor) <
        kImagePositionSize + 1) {
      return false;
    }
    const auto packed = static_cast<std::uint8_t>(descriptor.back());
    if ((packed & kInterlaceFlag) != 0) record_.interlaced = true;
    std::uint8_t lzw_code_size = 0;
    return skip_colour_table(packed) && in_.next(lzw_code_size) &&
           chain(nullptr);
  }

  /// The colour table a packed byte flags, if any.
  bool skip_colour_table(std::uint8_t packed) {
    if ((packed & kColourTableFlag) == 0) return true;
    const std::size_t size = 3 * std::size_t{colour_entries(packed)};
    return in_.take(size, nullptr) == size;
  }

  /// A sub-block chain from its first size byte to its terminator.
  bool chain(std::string* kept) {
    std::uint8_t size = 0;
    return in_.next(size) && chain_from(size, kept);
  }

  /// The rest of a chain whose first size byte was size.
  bool chain_from(std::uint8_t size, std::string* kept) {
    while (size != 0) {
      if (in_.take(size, kept) < size || !in_.next(size)) return false;
    }
    return true;
  }

  SourceBytes& in_;
  GifRecord& record_;
};

void append_key(std::string& out, const char* key) {
  out += '"';
  out += key;
  out += "\":";
}

void append_texts(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ',';
    append_json_text(out, texts[i]);
  }
  out += ']';
}

const char* json_bool(bool value) {
  return value ? "true" : "false";
}

}  // namespace

GifRecord failed_record(std::string_view file, std::string_view reason) {
  GifRecord record;
  record.file = file;
  record.error = reason;
  return record;
}

GifRecord walk_gif_record(Disk& disk, Handle source, std::string_view file) {
  GifRecord record;
  record.file = file;
  SourceBytes in(disk, source);
  RecordWalk walk(in, record);
  const bool is_gif = walk.header();
  if (is_gif) walk.blocks();
  if (in.failed()) return failed_record(file, disk.last_error());
  if (!is_gif) return failed_record(file, kNotAGif);
  return record;
}

GifRecord read_gif_record(Disk& disk, std::string_view file) {
  const Handle source = disk.open_read(file);
  if (source < 0) return failed_record(file, disk.last_error());
  GifRecord record = walk_gif_record(disk, source, file);
  disk.close(source);
  return record;
}

void append_record_json(std::string& out, const GifRecord& record) {
  out += '{';
  append_key(out, "file");
  append_json_text(out, record.file);
  if (!record.error.empty()) {
    out += ',';
    append_key(out, "error");
    append_json_text(out, record.error);
    out += "}\n";
    return;
  }
  out += ',';
  append_key(out, "version");
  append_json_text(out, record.version);
  out += ",\"width\":" + std::to_string(record.width);
  out += ",\"height\":" + std::to_string(record.height);
  out += ",\"global_colors\":";
  out += record.global_colors ? std::to_string(*record.global_colors) : "null";
  out += ",\"images\":" + std::to_string(record.images);
  out += ",\"interlaced\":";
  out += json_bool(record.interlaced);
  out += ',';
  append_key(out, "comments");
  append_texts(out, record.comments);
  out += ',';
  append_key(out, "applications");
  append_texts(out, record.applications);
  out += ",\"truncated\":";
  out += json_bool(record.truncated);
  out += "}\n";
}
