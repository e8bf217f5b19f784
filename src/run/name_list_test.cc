#include "run/name_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/forwarding_disk.h"
#include "support/memory_disk.h"

namespace {

/// Hands out at most a few bytes per read, so that names cross reads.
class TrickleDisk : public ForwardingDisk {
 public:
  TrickleDisk(Disk& inner, std::size_t most)
      : ForwardingDisk(inner), most_(most) {}
  long read(Handle handle, void* buffer, std::size_t count) override {
    return ForwardingDisk::read(handle, buffer, std::min(count, most_));
  }

 private:
  std::size_t most_;
};

std::vector<std::string> names_of(std::string_view bytes, char separator,
                                  std::size_t most_per_read) {
  MemoryDisk memory;
  memory.write("list", bytes);
  TrickleDisk disk(memory, most_per_read);
  const Handle handle = disk.open_read("list");
  EXPECT_NE(handle, -1);
  NameList list(disk, handle, separator);
  std::vector<std::string> names;
  for (std::string name; list.next(name);) names.push_back(name);
  // next() returns false at the end and after a failed read alike; this tells them apart.
  EXPECT_FALSE(list.failed());
  disk.close(handle);
  return names;
}

struct ListCase {
  const char* what;
  std::string bytes;
  char separator;
  std::vector<std::string> names;
};

TEST(NameList, TakesEachNameAsItStands) {
  // The lists with zero bytes give their lengths, since a plain literal would end at its first
  // zero.
  const ListCase cases[] = {
      {"lines", "a.gif\nsub/b.gif\n", '\n', {"a.gif", "sub/b.gif"}},
      {"last line without its end", "a.gif\nb.gif", '\n', {"a.gif", "b.gif"}},
      {"blank lines passed over",
       "\n\na.gif\n\n\nb.gif\n\n",
       '\n',
       {"a.gif", "b.gif"}},
      {"blanks, dashes and a carriage return kept",
       " two words.gif \n-q\n--x.gif\r\n",
       '\n',
       {" two words.gif ", "-q", "--x.gif\r"}},
      {"zero-ended, line ends inside names",
       std::string("a\nb.gif\0c d.gif\0\0-e\0", 20),
       '\0',
       {"a\nb.gif", "c d.gif", "-e"}},
      {"empty list", "", '\n', {}},
      {"only ends", std::string("\0\0\0", 3), '\0', {}},
  };
  for (const ListCase& c : cases) {
    // Reads of 3 split a.gif and its line end into two halves; 65536 takes each list whole.
    for (std::size_t most : {1u, 3u, 65536u}) {
      SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(most));
      EXPECT_EQ(names_of(c.bytes, c.separator, most), c.names);
    }
  }
}

TEST(NameList, NamesLongerThanOneReadComeWhole) {
  // The first read holds a, its line end and 65534 bytes of the name, which runs into a fourth
  // read.
  const std::string long_name(200000, 'n');
  EXPECT_EQ(names_of("a\n" + long_name + "\nb\n", '\n', 65536),
            (std::vector<std::string>{"a", long_name, "b"}));
}

}  // namespace

namespace {

TEST(NameList, CountsTheLinesBlankOnesToo) {
  for (const std::size_t most : {1UL, 3UL, 4096UL}) {
    MemoryDisk memory;
    memory.write("list", "a\n\nbb\n\n\nc");
    TrickleDisk disk(memory, most);
    const Handle handle = disk.open_read("list");
    ASSERT_NE(handle, -1);
    NameList list(disk, handle, '\n');
    std::vector<std::pair<std::string, std::size_t>> seen;
    for (std::string name; list.next(name);)
      seen.emplace_back(name, list.line_number());
    disk.close(handle);
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"a", 1}, {"bb", 3}, {"c", 6}};
    EXPECT_EQ(seen, expected) << "bytes a read: " << most;
  }
}

}  // namespace
