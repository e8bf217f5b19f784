#include "support/memory_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/real_disk.h"
#include "support/temp_dir.h"

namespace {

/// The same file on the real disk and in memory, so that every call of the
/// reading role can be asked of both and the answers compared.
class MemoryReaderTest : public testing::Test {
 protected:
  MemoryReaderTest() {
    dir.write("a.gif", kBytes);
    memory.write(dir.at("a.gif"), kBytes);
  }

  /// The file opened on both.
  std::vector<std::pair<FileReader*, Handle>> open_both() {
    const std::string name = dir.at("a.gif");
    return {{&real, real.open_read(name)}, {&memory, memory.open_read(name)}};
  }

  const std::string kBytes = "GIF89a and twenty more bytes.";
  TempDir dir;
  RealDisk real;
  MemoryReader memory;
};

TEST_F(MemoryReaderTest, ReadsPeeksSkipsAndSeeksAsTheRealDisk) {
  for (auto [disk, handle] : open_both()) {
    ASSERT_NE(handle, -1);
    EXPECT_EQ(disk->length(handle), static_cast<long>(kBytes.size()));
    char three[3];
    ASSERT_EQ(disk->read(handle, three, 3), 3);
    EXPECT_EQ(std::string(three, 3), "GIF");
    const std::uint8_t* data = nullptr;
    ASSERT_EQ(disk->peek(handle, data, 3),
              static_cast<long>(kBytes.size() - 3));
    EXPECT_EQ(data[0], '8');
    EXPECT_EQ(disk->skip(handle, 4), 4);
    EXPECT_EQ(disk->skip(handle, 1000), static_cast<long>(kBytes.size() - 7));
    EXPECT_EQ(disk->read(handle, three, 3), 0);
    EXPECT_EQ(disk->peek(handle, data), 0);
    ASSERT_EQ(disk->seek(handle, 7), 0);
    ASSERT_EQ(disk->read(handle, three, 3), 3);
    EXPECT_EQ(std::string(three, 3), "and");
    EXPECT_EQ(disk->close(handle), 0);
  }
  EXPECT_EQ(memory.open_files(), 0u);
  EXPECT_EQ(memory.read(dir.at("a.gif")), kBytes);
  EXPECT_EQ(memory.read("other.gif"), "<missing>");
}

TEST_F(MemoryReaderTest, FailsAsTheRealDiskWithItsTexts) {
  for (FileReader* disk :
       {static_cast<FileReader*>(&real), static_cast<FileReader*>(&memory)}) {
    EXPECT_EQ(disk->open_read(dir.at("missing.gif")), -1);
    EXPECT_EQ(disk->last_error_number(), ENOENT);
    EXPECT_EQ(disk->last_error(), "No such file or directory");
    char byte = 0;
    EXPECT_EQ(disk->read(99, &byte, 1), -1);
    EXPECT_EQ(disk->last_error_number(), EBADF);
    EXPECT_EQ(disk->close(99), -1);
    // The files that may be open at once, then one more.
    std::vector<Handle> handles;
    for (std::size_t i = 0; i < MemoryReader::kSlots; ++i) {
      handles.push_back(disk->open_read(dir.at("a.gif")));
      EXPECT_NE(handles.back(), -1) << i;
    }
    EXPECT_EQ(disk->open_read(dir.at("a.gif")), -1);
    EXPECT_EQ(disk->last_error_number(), EMFILE);
    for (Handle handle : handles) disk->close(handle);
  }
  EXPECT_EQ(MemoryReader::kSlots, RealDisk::kSlots);
}

TEST(MemoryReader, StandardInputIsReadAndReadAgain) {
  MemoryReader memory;
  memory.set_standard_input("piped");
  const Handle handle = memory.open_standard_input_to_reread();
  char bytes[8];
  ASSERT_EQ(memory.read(handle, bytes, sizeof bytes), 5);
  EXPECT_EQ(std::string(bytes, 5), "piped");
  ASSERT_EQ(memory.seek(handle, 0), 0);
  EXPECT_EQ(memory.read(handle, bytes, 2), 2);
  EXPECT_EQ(memory.close(handle), 0);
}

}  // namespace
