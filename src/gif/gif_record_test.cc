#include "gif/gif_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/real_disk.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

/// One file in memory behind the reading role, shown by peeks of at most
/// piece bytes; a peek that would reach fail_at fails with EIO. Any call but
/// open, peek, skip, seek, close and last_error is a fault of the walk, which
/// looks at the bytes in place and copies none it does not keep.
class OneFileDisk final : public FileReader {
 public:
  // The default piece of 1 MiB is larger than the files built here, so one peek shows all that is
  // left. The default fail_at, npos, means that no peek fails.
  explicit OneFileDisk(std::string bytes, std::size_t piece = 1 << 20,
                       std::size_t fail_at = std::string::npos)
      : bytes_(std::move(bytes)), piece_(piece), fail_at_(fail_at) {}

  Handle open_read(std::string_view) override { return 3; }
  long peek(Handle handle, const std::uint8_t*& data,
            std::size_t want) override {
    EXPECT_EQ(handle, 3);
    const std::size_t n = std::min(std::max(want, piece_), left());
    if (fail_at_ != std::string::npos && at_ + n > fail_at_) return -1;
    data = reinterpret_cast<const std::uint8_t*>(bytes_.data() + at_);
    return static_cast<long>(n);
  }
  long skip(Handle handle, std::size_t count) override {
    EXPECT_EQ(handle, 3);
    const std::size_t n = std::min(count, left());
    at_ += n;
    return static_cast<long>(n);
  }
  int seek(Handle handle, std::uint64_t offset) override {
    EXPECT_EQ(handle, 3);
    at_ = static_cast<std::size_t>(offset);
    return 0;
  }
  int close(Handle) override {
    ++closes_;
    return 0;
  }
  std::string last_error() const override { return "Input/output error"; }
  int last_error_number() const override { return EIO; }

  long read(Handle, void*, std::size_t) override { return unexpected<long>(); }
  Handle open_standard_input() override { return unexpected<Handle>(); }
  Handle open_standard_input_to_reread() override {
    return unexpected<Handle>();
  }
  long length(Handle) override { return unexpected<long>(); }

  int closes() const { return closes_; }

 private:
  // Bytes from the position to the end. The min keeps the unsigned subtraction from wrapping when
  // a seek went past the end; the result is then 0.
  std::size_t left() const {
    return bytes_.size() - std::min(at_, bytes_.size());
  }

  template <typename T>
  T unexpected() {
    // ADD_FAILURE marks the test as failed but does not stop it, so a value must still be
    // returned; T{} serves every return type used above.
    ADD_FAILURE() << "the walk only looks and skips";
    return T{};
  }

  std::string bytes_;
  std::size_t piece_;
  std::size_t fail_at_;
  std::size_t at_ = 0;
  int closes_ = 0;
};

/// The fields a walk should give: those of an empty 1x1 GIF89a that ends at
/// its trailer, changed by the with_ calls.
struct Expected {
  // The defaults must agree with what GifBytes::header() writes without arguments, since many
  // cases name neither version nor screen.
  std::string version = "89a";
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::optional<std::uint16_t> global_colors;
  long images = 0;
  bool interlaced = false;
  std::vector<std::string> comments;
  std::vector<std::string> applications;
  bool truncated = false;

  // Each with_ call changes the object and returns a reference to it, so calls can be chained on a
  // temporary. The temporary lives only to the end of the full expression: copy the result or pass
  // it on there, but do not bind it to a reference.
  Expected& with_version(std::string v) {
    version = std::move(v);
    return *this;
  }
  Expected& with_screen(std::uint16_t w, std::uint16_t h) {
    width = w;
    height = h;
    return *this;
  }
  Expected& with_colors(std::uint16_t n) {
    global_colors = n;
    return *this;
  }
  Expected& with_images(long n) {
    images = n;
    return *this;
  }
  Expected& with_interlace() {
    interlaced = true;
    return *this;
  }
  Expected& with_comments(std::vector<std::string> c) {
    comments = std::move(c);
    return *this;
  }
  Expected& with_applications(std::vector<std::string> a) {
    applications = std::move(a);
    return *this;
  }
  Expected& with_truncation() {
    truncated = true;
    return *this;
  }
};

void expect_record(const GifRecord& got, const Expected& want) {
  EXPECT_EQ(got.failure.reason(), "");
  EXPECT_EQ(got.version, want.version);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.global_colors, want.global_colors);
  EXPECT_EQ(got.images, want.images);
  EXPECT_EQ(got.interlaced, want.interlaced);
  EXPECT_EQ(got.comments, want.comments);
  EXPECT_EQ(got.comment_count, static_cast<long>(want.comments.size()));
  EXPECT_EQ(got.applications, want.applications);
  EXPECT_EQ(got.application_count, static_cast<long>(want.applications.size()));
  EXPECT_EQ(got.truncated, want.truncated);
}

// The file without its last drop bytes. The drop must not exceed the size: the subtraction would
// wrap and substr would return the file uncut.
std::string cut(const GifBytes& gif, std::size_t drop) {
  std::string bytes = gif.str();
  return bytes.substr(0, bytes.size() - drop);
}

/// The application block that asks for an endless loop.
GifBytes& netscape_loop(GifBytes& gif) {
  // After the 11-byte name comes a sub-block of 3 bytes: id 1, then the loop count 0 as two bytes,
  // low byte first. The last zero ends the chain.
  return gif.raw({0x21, 0xFF, 0x0B})
      .raw("NETSCAPE2.0")
      .raw({0x03, 0x01, 0x00, 0x00, 0x00});
}

/// An XMP application block as Adobe writes it: the packet's bytes without
/// sub-block sizes, then the 257-byte ramp (0x01, 0xFF down to 0x00) that
/// lands any size byte read inside the packet on the terminator.
GifBytes& xmp_packet(GifBytes& gif, std::string_view packet) {
  gif.raw({0x21, 0xFF, 0x0B}).raw("XMP DataXMP").raw(packet).raw({0x01});
  // A ramp byte of value v has v bytes after it before the closing zero, so reading it as a size
  // lands there. In the packet used below, '<' (60) at offset 0 leads to offset 61, which holds
  // 0xED (237); skipping 237 bytes from there reaches the closing zero at 299.
  for (int value = 0xFF; value >= 0; --value) {
    gif.raw({static_cast<std::uint8_t>(value)});
  }
  return gif.raw({0x00});
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
struct RecordCase {
  const char* name;
  std::string bytes;
  Expected want;
};

// Literals with a zero byte are given their length, since a std::string made from a plain literal
// stops at the first zero. The version "9\xff" "a" is split because a hex escape would otherwise
// take in the "a" as another digit.
std::vector<RecordCase> record_cases() {
  // Needs 157 sub-blocks: 156 full ones of 255 bytes and a last one of 220.
  const std::string long_text(40000, 'L');
  GifBytes looping = GifBytes::header("89a", 2, 2, 0x80);
  netscape_loop(looping).image().image().trailer();
  GifBytes with_xmp = GifBytes::header();
  xmp_packet(with_xmp, "<?xpacket begin='' id='W5M0'?><x:xmpmeta/>")
      .comment("after xmp")
      .image()
      .trailer();
  // In the flag bytes 0x80 announces a colour table and the low three bits n give 2^(n+1) entries:
  // 0x80 means 2, 0x81 means 4, 0x82 means 8 and 0xF7 means 256. In an image's flags 0x40 means
  // interlaced. The cut cases fix what survives an early end: a block counts once its start was
  // met, so an image cut inside its descriptor is counted although its interlace flag is lost, and
  // a comment keeps the bytes that came.
  return {
      {"MultiComment",
       GifBytes::header()
           .comment("first")
           .image()
           .comment("second")
           .trailer()
           .str(),
       Expected().with_images(1).with_comments({"first", "second"})},
      {"InterlacedImageAfterComment",
       GifBytes::header().comment("c").image(0x40).trailer().str(),
       Expected().with_images(1).with_interlace().with_comments({"c"})},
      {"SecondImageInterlaced",
       GifBytes::header().image(0).image(0x40).trailer().str(),
       Expected().with_images(2).with_interlace()},
      {"NoGlobalTable", GifBytes::header("89a", 300, 2).image().trailer().str(),
       Expected().with_screen(300, 2).with_images(1)},
      {"GlobalTableOf256",
       GifBytes::header("89a", 0x1234, 0xFFFF, 0xF7).image().trailer().str(),
       Expected().with_screen(0x1234, 0xFFFF).with_colors(256).with_images(1)},
      {"LocalTableSkipped",
       GifBytes::header("89a", 1, 1, 0x80)
           .image(0x82)
           .comment("k")
           .trailer()
           .str(),
       Expected().with_colors(2).with_images(1).with_comments({"k"})},
      {"Gif87aWithComment",
       GifBytes::header("87a").comment("old style").image().trailer().str(),
       Expected().with_version("87a").with_images(1).with_comments(
           {"old style"})},
      {"VersionAsRead",
       GifBytes::header("9\xff"
                        "a")
           .trailer()
           .str(),
       Expected().with_version("9\xff"
                               "a")},
      {"LowerCaseSignature",
       GifBytes::header("89a", 1, 1, 0, "gIf").comment("ok").trailer().str(),
       Expected().with_comments({"ok"})},
      {"NonUtf8Comment", GifBytes::header().comment("caf\xe9").trailer().str(),
       Expected().with_comments({"caf\xe9"})},
      {"ZeroByteInsideComment",
       GifBytes::header().comment(std::string("a\0b", 3)).trailer().str(),
       Expected().with_comments({std::string("a\0b", 3)})},
      {"CommentBeyond4000Bytes",
       GifBytes::header().comment(long_text).trailer().str(),
       Expected().with_comments({long_text})},
      {"EmptyComment",
       GifBytes::header().raw({0x21, 0xFE, 0x00}).trailer().str(),
       Expected().with_comments({""})},
      {"CommentCutByEndOfFile",
       // Sub-blocks of 255 and 45 bytes; the cut keeps 26 of the 45.
       cut(GifBytes::header().comment(std::string(300, 'c')), 20),
       Expected().with_comments({std::string(281, 'c')}).with_truncation()},
      {"CommentCutAfterLabel", GifBytes::header().raw({0x21, 0xFE}).str(),
       Expected().with_comments({""}).with_truncation()},
      {"CutInsideImageData",
       cut(GifBytes::header().image(0, std::string(40, 'p')).trailer(), 10),
       Expected().with_images(1).with_truncation()},
      {"CutInsideImageDescriptor", cut(GifBytes::header().image(0x40), 9),
       Expected().with_images(1).with_truncation()},
      {"CutInsideGlobalTable",
       cut(GifBytes::header("89a", 1, 1, 0x81).trailer(), 4),
       Expected().with_colors(4).with_truncation()},
      {"NoTrailer", GifBytes::header().comment("end").image().str(),
       Expected().with_images(1).with_comments({"end"}).with_truncation()},
      {"HeaderOnly", GifBytes::header().str(), Expected().with_truncation()},
      {"ZeroBytesBetweenBlocks",
       GifBytes::header().raw({0, 0}).comment("after").raw({0}).trailer().str(),
       Expected().with_comments({"after"})},
      {"StrayByteTakenAsChain",
       // 0x05 opens a chain of five bytes that hides the 0x3B inside it.
       GifBytes::header()
           .raw({0x05, 'a', 0x3B, 'c', 'd', 'e', 0x00})
           .comment("seen")
           .trailer()
           .str(),
       Expected().with_comments({"seen"})},
      {"UnknownLabelSkippedAsChain",
       GifBytes::header()
           .extension(0x99, "\x21\xFE\x02zz")
           .comment("real")
           .trailer()
           .str(),
       Expected().with_comments({"real"})},
      {"PlainTextAndGraphicControlSkipped",
       GifBytes::header()
           .graphic_control()
           .extension(0x01, "plain text here")
           .image()
           .trailer()
           .str(),
       Expected().with_images(1)},
      {"NetscapeLoop", looping.str(),
       Expected()
           .with_screen(2, 2)
           .with_colors(2)
           .with_images(2)
           .with_applications({"NETSCAPE2.0"})},
      {"XmpPacket", with_xmp.str(),
       Expected()
           .with_images(1)
           .with_comments({"after xmp"})
           .with_applications({"XMP DataXMP"})},
      {"ShortApplicationName",
       GifBytes::header().extension(0xFF, "ABC").trailer().str(),
       Expected().with_applications({"ABC"})},
      {"ApplicationCutInsideName",
       GifBytes::header().raw({0x21, 0xFF, 0x0B}).raw("NETSC").str(),
       Expected().with_applications({"NETSC"}).with_truncation()},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

class GifRecordTest : public testing::TestWithParam<RecordCase> {};

TEST_P(GifRecordTest, WalkGivesTheFields) {
  const RecordCase& c = GetParam();
  OneFileDisk disk(c.bytes);
  const GifRecord record = read_gif_record(disk, "pic.gif");
  EXPECT_EQ(record.file, "pic.gif");
  expect_record(record, c.want);
  EXPECT_EQ(disk.closes(), 1);
}

TEST_P(GifRecordTest, SameFieldsFromOneByteLooks) {
  const RecordCase& c = GetParam();
  // With piece 1 a peek shows no more than was asked for, so a walk that used bytes beyond its
  // want would go wrong here.
  OneFileDisk disk(c.bytes, 1);
  expect_record(read_gif_record(disk, "pic.gif"), c.want);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GifRecordTest,
                         testing::ValuesIn(record_cases()),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

TEST(GifRecordTest, NotAGif) {
  const std::vector<std::string> not_gifs = {
      "",
      "GIF89a",
      cut(GifBytes::header(), 1),
      GifBytes::header("89a", 1, 1, 0, "PNG").trailer().str(),
      GifBytes::header("89a", 1, 1, 0, std::string("GI\0", 3)).trailer().str(),
  };
  for (const std::string& bytes : not_gifs) {
    OneFileDisk disk(bytes);
    const GifRecord record = read_gif_record(disk, "x.gif");
    EXPECT_EQ(record.file, "x.gif");
    EXPECT_EQ(record.failure.reason(), "not a GIF") << hex(bytes);
    EXPECT_EQ(record.failure.kind, FailureKind::kNotAGif) << hex(bytes);
    EXPECT_EQ(record.failure.name, "x.gif");
    EXPECT_TRUE(record.version.empty());
    EXPECT_TRUE(record.comments.empty());
  }
}

TEST(GifRecordTest, FailedReadGivesTheSystemsReason) {
  const std::string bytes =
      GifBytes::header().comment(std::string(600, 'c')).trailer().str();
  for (const std::size_t fail_at :
       {std::size_t{0}, std::size_t{5}, std::size_t{300}}) {
    OneFileDisk disk(bytes, 64, fail_at);
    const GifRecord record = read_gif_record(disk, "bad.gif");
    EXPECT_EQ(record.failure.reason(), "Input/output error")
        << "failing at " << fail_at;
    EXPECT_EQ(record.failure.kind, FailureKind::kSystem);
    EXPECT_EQ(record.failure.system_error, EIO);
    EXPECT_EQ(record.failure.name, "bad.gif");
    EXPECT_TRUE(record.comments.empty());
    EXPECT_EQ(disk.closes(), 1);
  }
}

TEST(GifRecordTest, RealFilesThroughTheRealDisk) {
  TempDir dir;
  const std::string gif = dir.write(
      "a.gif",
      GifBytes::header().comment("on disk").image(0x40).trailer().str());
  RealDisk disk;
  expect_record(
      read_gif_record(disk, gif),
      Expected().with_images(1).with_interlace().with_comments({"on disk"}));

  const GifRecord missing = read_gif_record(disk, dir.at("missing.gif"));
  EXPECT_EQ(missing.file, dir.at("missing.gif"));
  EXPECT_EQ(missing.failure.reason(), "No such file or directory");
  EXPECT_EQ(missing.failure.system_error, ENOENT);

  const GifRecord folder = read_gif_record(disk, dir.path());
  EXPECT_EQ(folder.failure.reason(), "Is a directory");
}

}  // namespace
