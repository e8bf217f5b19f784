#include "gif/gif_record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "base/ascii_case.h"
#include "gif/gif_layout.h"
#include "gif/gif_walk.h"
#include "gif/xmp_packet.h"

/// The source looked at in place in the disk's read-ahead: the bytes are
/// taken from what peek shows and handed back with skip, and only the texts
/// kept are copied. It counts the bytes taken, so that a walk can note where
/// a block lies and come back to it.
class SourceBytes {
 public:
  SourceBytes(FileReader& disk, Handle handle, std::uint64_t offset = 0)
      : disk_(disk), handle_(handle), passed_(offset) {}
  ~SourceBytes() { give_back(); }
  SourceBytes(const SourceBytes&) = delete;
  SourceBytes& operator=(const SourceBytes&) = delete;

  /// The next byte; false at the end of the source or after a failed read.
  bool next(std::uint8_t& byte) {
    if (at_ == seen_ && !look()) return false;
    byte = data_[at_++];
    return true;
  }

  /// Takes up to count bytes, each stretch of them handed to piece unless it
  /// is null; returns how many there were.
  std::size_t take(std::size_t count,
                   const std::function<void(std::string_view)>* piece) {
    std::size_t taken = 0;
    while (taken < count && (at_ < seen_ || look())) {
      const std::size_t part = std::min(count - taken, seen_ - at_);
      if (piece != nullptr) {
        (*piece)({reinterpret_cast<const char*>(data_ + at_), part});
      }
      at_ += part;
      taken += part;
    }
    return taken;
  }

  /// Steps over the rest of the source; returns the bytes passed.
  std::uint64_t pass_rest() {
    std::uint64_t passed = seen_ - at_;
    at_ = seen_;
    give_back();
    constexpr std::size_t kStride = std::size_t{1} << 30;
    while (!failed_) {
      const long step = disk_.skip(handle_, kStride);
      if (step < 0) failed_ = true;
      if (step <= 0) break;
      passed += static_cast<std::uint64_t>(step);
      passed_ += static_cast<std::uint64_t>(step);
    }
    return passed;
  }

  /// Where the next byte lies, counted from the file's first byte.
  std::uint64_t offset() const { return passed_ + at_; }

  /// Moves to offset: within the bytes the last look showed by taking them
  /// again, elsewhere by seeking; false (and failed) when the disk cannot.
  /// A text looked at twice thus costs the disk nothing when it lies in the
  /// read-ahead, as a short one mostly does.
  bool go_to(std::uint64_t offset) {
    if (failed_) return false;
    if (shows(offset)) {
      at_ = static_cast<std::size_t>(offset - passed_);
      ended_ = false;
      return true;
    }
    give_back();
    if (disk_.seek(handle_, offset) != 0) {
      failed_ = true;
      return false;
    }
    passed_ = offset;
    ended_ = false;
    return true;
  }

  /// True when a read failed (rather than the source ending).
  bool failed() const { return failed_; }

  /// True once a byte was wanted where the source had ended (or failed),
  /// since the last go_to.
  bool ended() const { return ended_; }

 private:
  /// True when offset lies within the bytes the last look showed, or just
  /// behind them. Only a look of this walk shows any: before it, where the
  /// disk's file stands is not known.
  bool shows(std::uint64_t offset) const {
    return seen_ > 0 && offset >= passed_ && offset - passed_ <= seen_;
  }

  /// Hands back what was taken and looks at the bytes behind it.
  bool look() {
    give_back();
    if (failed_) {
      ended_ = true;
      return false;
    }
    const long have = disk_.peek(handle_, data_);
    if (have < 0) failed_ = true;
    seen_ = have > 0 ? static_cast<std::size_t>(have) : 0;
    if (seen_ == 0) ended_ = true;
    return seen_ > 0;
  }

  void give_back() {
    if (at_ > 0) disk_.skip(handle_, at_);
    passed_ += at_;
    at_ = seen_ = 0;
  }

  FileReader& disk_;
  Handle handle_;
  const std::uint8_t* data_ = nullptr;
  std::size_t seen_ = 0;  ///< Bytes the last look showed.
  std::size_t at_ = 0;    ///< Of those, the ones taken.
  std::uint64_t passed_;  ///< Bytes before the last look.
  bool failed_ = false;
  bool ended_ = false;
};

namespace {

/// Bytes an application extension's first sub-block names it with: an
/// 8-byte identifier and a 3-byte authentication code.
constexpr std::size_t kApplicationIdSize = 11;

/// A sub-block chain from its first size byte to its terminator, each
/// sub-block's data handed to piece unless it is null; false when the source
/// ended inside it.
bool pass_chain_from(SourceBytes& in, std::uint8_t size,
                     const std::function<void(std::string_view)>* piece) {
  while (size != 0) {
    if (in.take(size, piece) < size || !in.next(size)) return false;
  }
  return true;
}

bool pass_chain(SourceBytes& in,
                const std::function<void(std::string_view)>* piece) {
  std::uint8_t size = 0;
  return in.next(size) && pass_chain_from(in, size, piece);
}

/// A chain handed to piece as its bytes lie, size bytes included, to its
/// terminator (not handed on); false when the source ended inside it.
bool pass_chain_with_sizes(SourceBytes& in,
                           const std::function<void(std::string_view)>& piece) {
  std::uint8_t size = 0;
  for (;;) {
    if (!in.next(size)) return false;
    if (size == 0) return true;
    piece({reinterpret_cast<const char*>(&size), 1});
    if (in.take(size, &piece) < size) return false;
  }
}

/// Takes up to count bytes of in into bytes; returns how many came.
std::size_t take_bytes(SourceBytes& in, std::uint8_t* bytes,
                       std::size_t count) {
  std::size_t got = 0;
  const std::function<void(std::string_view)> keep =
      [&](std::string_view part) {
        std::memcpy(bytes + got, part.data(), part.size());
        got += part.size();
      };
  return in.take(count, &keep);
}

/// The fields of a graphic control extension's 4-byte block, which apply to
/// the next image.
struct GraphicControl {
  std::uint16_t delay_cs = 0;
  std::uint8_t disposal = 0;
  std::optional<std::uint8_t> transparent_index;
  bool user_input = false;
};

constexpr std::size_t kGraphicControlSize = 4;
constexpr std::uint8_t kTransparencyFlag = 0x01;
constexpr std::uint8_t kUserInputFlag = 0x02;
constexpr std::size_t kBackgroundOffset = 11;
constexpr std::size_t kAspectOffset = 12;
/// The looping block of "NETSCAPE2.0" and "ANIMEXTS1.0": id 1, then the
/// count, little-endian.
constexpr std::size_t kLoopBlockSize = 3;
constexpr std::uint8_t kLoopBlockId = 1;

constexpr std::string_view kXmpIdentifier = "XMP DataXMP";
constexpr std::string_view kIccIdentifier = "ICCRGBG1012";

bool names_a_loop(std::string_view identifier) {
  return identifier == "NETSCAPE2.0" || identifier == "ANIMEXTS1.0";
}

/// The record walk's reader: the source looked at in place, nothing copied.
class RecordReader final : public GifReader {
 public:
  explicit RecordReader(SourceBytes& in) : in_(in) {}

  long read_header(std::uint8_t*& header) override {
    header = header_;
    const auto got = static_cast<long>(take_bytes(in_, header_, kHeaderSize));
    std::memset(header_ + got, 0, kHeaderSize - static_cast<std::size_t>(got));
    return got;
  }
  void move_global_table(std::uint8_t packed, GifSink* /*copy*/) override {
    skip_colour_table(packed);
  }
  bool read_byte(std::uint8_t& byte) override { return in_.next(byte); }
  bool ended() const override { return in_.ended() || in_.failed(); }
  std::uint8_t move_image_descriptor(GifSink* /*copy*/) override {
    std::uint8_t* descriptor = descriptor_;
    std::memset(descriptor, 0, sizeof descriptor_);
    if (take_bytes(in_, descriptor, sizeof descriptor_) < sizeof descriptor_) {
      return 0;
    }
    const std::uint8_t packed = descriptor[kImagePositionSize];
    std::uint8_t lzw_code_size = 0;
    if (skip_colour_table(packed)) in_.next(lzw_code_size);
    return packed;
  }
  void move_chain(GifSink* /*copy*/) override { pass_chain(in_, nullptr); }
  void move_rest_of_chain(std::uint8_t first_size, GifSink* /*copy*/) override {
    pass_chain_from(in_, first_size, nullptr);
  }
  void drop_chain() override { pass_chain(in_, nullptr); }
  bool copy_rest_of_source(GifSink& /*copy*/) override { return true; }

  /// The last image descriptor moved, after its separator: position, size
  /// and packed byte (zero bytes where the source ended).
  const std::uint8_t* last_descriptor() const { return descriptor_; }

 private:
  /// The colour table a packed byte flags, if any.
  bool skip_colour_table(std::uint8_t packed) {
    if ((packed & kColourTableFlag) == 0) return true;
    const std::size_t size = 3 * std::size_t{colour_entries(packed)};
    return in_.take(size, nullptr) == size;
  }

  SourceBytes& in_;
  std::uint8_t header_[kHeaderSize] = {};
  std::uint8_t descriptor_[kImagePositionSize + 1] = {};
};

/// What the record counts of one walk. The walk passes over a zero byte
/// where a block should start, takes any other stray byte as the size byte
/// of a chain, and skips extensions of unknown labels as chains, silently.
class RecordWalk final : public GifConsumer {
 public:
  RecordWalk(SourceBytes& in, const RecordReader& reader, GifRecord& record,
             WalkListener* listener)
      : in_(in), reader_(reader), record_(record), listener_(listener) {}

  /// False when the file is no GIF.
  bool on_header(std::uint8_t* fields, long got) override {
    if (got < static_cast<long>(kHeaderSize)) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(fields),
                                 kHeaderSize);
    if (!equal_ignoring_case(bytes.substr(kSignatureOffset, 3), "GIF")) {
      return false;
    }
    is_gif_ = true;
    record_.version = bytes.substr(kVersionOffset, 3);
    record_.width = read_le16(fields + kWidthOffset);
    record_.height = read_le16(fields + kHeightOffset);
    const std::uint8_t packed = fields[kPackedOffset];
    if ((packed & kColourTableFlag) != 0) {
      record_.global_colors = colour_entries(packed);
    }
    record_.background_index = fields[kBackgroundOffset];
    record_.aspect = fields[kAspectOffset];
    return true;
  }
  bool finished() const override {
    return listener_ != nullptr && listener_->done();
  }
  ChainUse on_image() override {
    if (record_.images++ == 0 && record_.first_frame_at == 0) {
      record_.first_frame_at = in_.offset() - 1;
    }
    return ChainUse::kSkip;
  }
  void on_image_descriptor(std::uint8_t packed) override {
    if ((packed & kInterlaceFlag) != 0) record_.interlaced = true;
    const std::uint8_t* descriptor = reader_.last_descriptor();
    GifFrame frame;
    frame.left = read_le16(descriptor);
    frame.top = read_le16(descriptor + 2);
    frame.width = read_le16(descriptor + 4);
    frame.height = read_le16(descriptor + 6);
    frame.interlaced = (packed & kInterlaceFlag) != 0;
    if ((packed & kColourTableFlag) != 0) {
      frame.local_colors = colour_entries(packed);
    }
    frame.delay_cs = control_.delay_cs;
    frame.disposal = control_.disposal;
    frame.transparent_index = control_.transparent_index;
    frame.user_input = control_.user_input;
    control_ = GraphicControl{};
    record_.duration_cs += frame.delay_cs;
    if (listener_ != nullptr) listener_->frame(frame);
  }
  ChainUse on_extension(std::uint8_t label) override {
    if (label == kCommentLabel) {
      comment();
      return ChainUse::kTaken;
    }
    if (label == kApplicationLabel) {
      application();
      return ChainUse::kTaken;
    }
    if (label == kGraphicControlLabel) {
      graphic_control();
      return ChainUse::kTaken;
    }
    if (label == kPlainTextLabel) {
      plain_text();
      return ChainUse::kTaken;
    }
    return ChainUse::kSkip;
  }
  /// Counts the bytes to the end.
  ChainUse on_trailer() override {
    record_.trailing_bytes = in_.pass_rest();
    return ChainUse::kSkip;
  }
  void on_cut_short() override { record_.truncated = true; }

  bool is_gif() const { return is_gif_; }

 private:
  /// Where the extension in hand begins: its introducer and label were read.
  std::uint64_t extension_start() const { return in_.offset() - 2; }

  void comment() {
    if (record_.comment_count++ == 0) {
      record_.first_comment_at = extension_start();
    }
    CommentLook chain(in_, in_.offset());
    hand_over(&WalkListener::comment, chain);
  }

  /// Hands a text chain to the listener's look at it, or reads it past when
  /// there is no listener.
  void hand_over(bool (WalkListener::*look)(CommentLook&), CommentLook& chain) {
    if (listener_ != nullptr) {
      (listener_->*look)(chain);
    } else {
      chain.read(nullptr);
    }
  }

  void application() {
    const std::uint64_t start = extension_start();
    if (record_.application_count++ == 0) {
      record_.first_application_at = start;
    }
    std::uint8_t size = 0;
    if (!in_.next(size)) return;
    std::string identifier;
    const std::function<void(std::string_view)> keep =
        [&](std::string_view part) { identifier.append(part); };
    const std::size_t named = std::min<std::size_t>(size, kApplicationIdSize);
    const bool whole = in_.take(named, &keep) == named &&
                       in_.take(size - named, nullptr) == size - named;
    if (listener_ != nullptr) listener_->application(identifier);
    if (!whole) return;
    // Only an identifier block of its full 11 bytes names a known one.
    const bool fully_named = size == kApplicationIdSize;
    if (fully_named && names_a_loop(identifier)) {
      loop_block();
    } else if (fully_named && identifier == kIccIdentifier) {
      icc_profile();
    } else if (fully_named && identifier == kXmpIdentifier) {
      xmp_packet(start);
    } else {
      pass_chain(in_, nullptr);
    }
  }

  /// The first sub-block of a looping extension, and the rest of its chain.
  void loop_block() {
    std::uint8_t block[kMaxSubBlock];
    std::uint8_t size = 0;
    if (!in_.next(size) || size == 0) return;
    if (take_bytes(in_, block, size) < size) return;
    // The last looping block counts, as other readers take it.
    if (size == kLoopBlockSize && block[0] == kLoopBlockId) {
      record_.loop_count = read_le16(block + 1);
    }
    pass_chain(in_, nullptr);
  }

  void icc_profile() {
    std::uint64_t bytes = 0;
    const std::function<void(std::string_view)> count =
        [&](std::string_view part) { bytes += part.size(); };
    pass_chain(in_, &count);
    if (!record_.icc_profile_size) record_.icc_profile_size = bytes;
  }

  void xmp_packet(std::uint64_t start) {
    if (record_.first_xmp_at == 0) record_.first_xmp_at = start;
    CommentLook chain(in_, in_.offset());
    hand_over(&WalkListener::xmp, chain);
  }

  /// The fields of the graphic control extension's first block, for the
  /// next image, when it has the 4 bytes; then the rest of its chain.
  void graphic_control() {
    if (record_.first_frame_at == 0) {
      record_.first_frame_at = extension_start();
    }
    std::uint8_t block[kMaxSubBlock];
    std::uint8_t size = 0;
    if (!in_.next(size) || size == 0) return;
    if (take_bytes(in_, block, size) < size) return;
    if (size == kGraphicControlSize) {
      const std::uint8_t packed = block[0];
      control_.disposal = static_cast<std::uint8_t>((packed >> 2) & 0x07);
      control_.user_input = (packed & kUserInputFlag) != 0;
      control_.delay_cs = read_le16(block + 1);
      control_.transparent_index.reset();
      if ((packed & kTransparencyFlag) != 0) {
        control_.transparent_index = block[3];
      }
    }
    pass_chain(in_, nullptr);
  }

  /// A plain text extension: its text grid header block passed, its text
  /// handed to the listener.
  void plain_text() {
    if (record_.plain_text_count++ == 0) {
      record_.first_plain_text_at = extension_start();
    }
    std::uint8_t size = 0;
    if (in_.next(size) && size != 0) in_.take(size, nullptr);
    // An extension that ends where its header should be holds no text.
    CommentLook chain(in_, in_.offset(), size == 0);
    hand_over(&WalkListener::plain_text, chain);
  }

  SourceBytes& in_;
  const RecordReader& reader_;
  GifRecord& record_;
  WalkListener* listener_;
  GraphicControl control_;
  bool is_gif_ = false;
};

/// Keeps every text in the record.
class KeepingListener : public WalkListener {
 public:
  explicit KeepingListener(GifRecord& record) : record_(record) {}
  bool comment(CommentLook& chain) override {
    std::string& text = record_.comments.emplace_back();
    return chain.read([&](std::string_view part) { text.append(part); });
  }
  void application(std::string_view identifier) override {
    record_.applications.emplace_back(identifier);
  }
  bool xmp(CommentLook& chain) override {
    if (record_.xmp) return chain.read(nullptr);
    std::string& text = record_.xmp.emplace();
    XmpPacketText packet;
    const auto keep = [&](std::string_view part) { text.append(part); };
    const bool whole = chain.read_with_sizes(
        [&](std::string_view part) { packet.feed(part, keep); });
    packet.finish(keep);
    return whole;
  }
  void frame(const GifFrame& frame) override {
    record_.frames.push_back(frame);
  }
  bool plain_text(CommentLook& chain) override {
    std::string& text = record_.plain_texts.emplace_back();
    return chain.read([&](std::string_view part) { text.append(part); });
  }

 private:
  GifRecord& record_;
};

}  // namespace

bool CommentLook::read(const std::function<void(std::string_view)>& piece) {
  if (empty_) return true;
  return pass_chain(in_, piece ? &piece : nullptr);
}

bool CommentLook::read_with_sizes(
    const std::function<void(std::string_view)>& piece) {
  if (empty_) return true;
  return pass_chain_with_sizes(in_, piece);
}

bool CommentLook::go_back() {
  if (empty_) return true;
  return in_.go_to(start_);
}

bool WalkListener::comment(CommentLook& chain) {
  return chain.read(nullptr);
}

bool WalkListener::xmp(CommentLook& chain) {
  return chain.read(nullptr);
}

bool WalkListener::plain_text(CommentLook& chain) {
  return chain.read(nullptr);
}

GifRecord failed_record(std::string_view file, FileFailure failure) {
  GifRecord record;
  record.file = file;
  record.failure = std::move(failure);
  return record;
}

GifRecord walk_gif_record(FileReader& disk, Handle source,
                          std::string_view file, WalkListener* listener) {
  GifRecord record;
  record.file = file;
  SourceBytes in(disk, source);
  RecordReader reader(in);
  RecordWalk walk(in, reader, record, listener);
  walk_gif(reader, walk);
  if (in.failed()) return failed_record(file, disk.failure_of(file));
  if (!walk.is_gif())
    return failed_record(file, failure_of_kind(FailureKind::kNotAGif, file));
  return record;
}

bool walk_blocks_from(FileReader& disk, Handle source, std::uint64_t offset,
                      WalkListener& listener) {
  GifRecord facts;
  SourceBytes in(disk, source);
  if (!in.go_to(offset)) return false;
  RecordReader reader(in);
  RecordWalk walk(in, reader, facts, &listener);
  walk_gif_blocks(reader, walk);
  return !in.failed();
}

GifRecord read_gif_record(FileReader& disk, std::string_view file) {
  const Handle source = disk.open_read(file);
  if (source < 0) return failed_record(file, disk.failure_of(file));
  GifRecord kept;
  KeepingListener keeping(kept);
  GifRecord record = walk_gif_record(disk, source, file, &keeping);
  disk.close(source);
  if (!record.failure.failed()) {
    record.comments = std::move(kept.comments);
    record.applications = std::move(kept.applications);
    record.xmp = std::move(kept.xmp);
    record.plain_texts = std::move(kept.plain_texts);
    record.frames = std::move(kept.frames);
  }
  return record;
}
