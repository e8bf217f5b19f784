#include "gif/gif_signature.h"

#include <gtest/gtest.h>

#include <string>

#include "support/forwarding_disk.h"
#include "support/gif_bytes.h"
#include "support/memory_disk.h"
#include "support/memory_reader.h"

namespace {

/// A disk whose reads give one byte at most, as a pipe may.
class ByteByByteDisk : public ForwardingDisk {
 public:
  using ForwardingDisk::ForwardingDisk;
  long read(Handle handle, void* buffer, std::size_t count) override {
    // A count of 0 stays 0 and a larger one becomes 1, so the three letters take three reads.
    return ForwardingDisk::read(handle, buffer, count < 1 ? count : 1);
  }
};

struct SignatureCase {
  const char* what;
  std::string bytes;
  bool gif;
};

void PrintTo(const SignatureCase& c, std::ostream* os) {
  *os << c.what;
}

class GifSignature : public testing::TestWithParam<SignatureCase> {
 protected:
  MemoryDisk memory_;
};

const SignatureCase kCases[] = {
    {"a GIF89a file", GifBytes::header().image().trailer().str(), true},
    {"a GIF87a file", GifBytes::header("87a").trailer().str(), true},
    {"the signature in small letters", "gif89a", true},
    {"the signature in mixed letters", "gIf", true},
    {"the signature alone", "GIF", true},
    {"two bytes of it", "GI", false},
    {"an empty file", "", false},
    {"a PNG file", "\x89PNG\r\n\x1a\n", false},
    {"a blank before the signature", " GIF89a", false},
    {"text", "just text", false},
};

TEST_P(GifSignature, IsThreeLettersAtTheStartInAnyCase) {
  const SignatureCase& c = GetParam();
  memory_.write("f", c.bytes);
  EXPECT_EQ(names_gif_file(memory_, "f"), c.gif);
  const Handle handle = memory_.open_read("f");
  ASSERT_NE(handle, -1);
  EXPECT_EQ(begins_with_gif_signature(memory_, handle), c.gif);
  memory_.close(handle);
  // Wraps the same memory disk, so the file written above is read again, now in pieces.
  ByteByByteDisk slow(memory_);
  EXPECT_EQ(names_gif_file(slow, "f"), c.gif);
  EXPECT_EQ(memory_.open_files(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, GifSignature, testing::ValuesIn(kCases));

TEST(NamesGifFile, OnlyARegularFile) {
  MemoryDisk disk;
  // The directory's own name starts with the signature: the kind of entry must decide, not the
  // name.
  disk.mkdir("GIF89a");
  EXPECT_FALSE(names_gif_file(disk, "GIF89a"));
  EXPECT_FALSE(names_gif_file(disk, "missing.gif"));
  EXPECT_EQ(disk.open_files(), 0u);
}

// The signature is looked for where the handle stands, not at the start of
// the file.
TEST(BeginsWithGifSignature, ReadsFromTheCurrentPosition) {
  MemoryReader disk;
  disk.write("f", "xxGIF");
  const Handle handle = disk.open_read("f");
  ASSERT_NE(handle, -1);
  char skipped[2];
  ASSERT_EQ(disk.read(handle, skipped, 2), 2);
  EXPECT_TRUE(begins_with_gif_signature(disk, handle));
  disk.close(handle);
}

}  // namespace
