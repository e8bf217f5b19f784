#include "gif/xmp_properties_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/gif_record.h"
#include "support/gif_bytes.h"
#include "support/memory_reader.h"

namespace {

std::string packet(const std::string& body) {
  return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
         body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

struct Written {
  std::string value;
  XmpPropertiesLook look;
  std::size_t longest_piece = 0;
};

/// The value written for the file's first packet, handed on whenever the
/// text passes 1 KiB as the record's writer does.
Written write_for(const std::string& bytes) {
  MemoryReader disk;
  disk.write("a.gif", bytes);
  const Handle source = disk.open_read("a.gif");
  const GifRecord facts = walk_gif_record(disk, source, "a.gif");
  Written written;
  std::string out;
  const std::function<void()> flush = [&] {
    if (out.size() < 1024) return;
    written.longest_piece = std::max(written.longest_piece, out.size());
    written.value += out;
    out.clear();
  };
  written.look =
      append_xmp_properties_json(disk, source, facts.first_xmp_at, out, flush);
  written.value += out;
  disk.close(source);
  return written;
}

TEST(XmpPropertiesJsonTest, PairsHeldOrWrittenInASecondReadAlike) {
  // Pairs past the 64 KiB written aside: the packet is read again.
  std::string items;
  std::string pairs;
  for (int i = 0; i < 5000; ++i) {
    const std::string value = "item number " + std::to_string(i);
    items += "<rdf:li>" + value + "</rdf:li>";
    pairs +=
        std::string(i > 0 ? "," : "") + R"(["dc:subject",")" + value + "\"]";
  }
  const std::string long_value(200 * 1024, 'v');
  struct Case {
    const char* name;
    std::string packet;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"Few", packet("<dc:format>gif</dc:format>"), R"([["dc:format","gif"]])"},
      {"ManyPairs",
       packet("<dc:subject><rdf:Bag>" + items + "</rdf:Bag></dc:subject>"),
       "[" + pairs + "]"},
      {"OneLongValue", packet("<dc:d>" + long_value + "</dc:d>"),
       R"([["dc:d",")" + long_value + "\"]]"},
      {"NoProperties", packet(""), "[]"},
      {"NotWellFormed", packet("<dc:a>") + items, "null"},
  };
  for (const Case& c : cases) {
    const Written written =
        write_for(GifBytes::header().xmp(c.packet).trailer().str());
    EXPECT_EQ(written.value, c.value) << c.name;
    EXPECT_TRUE(written.look.read) << c.name;
    EXPECT_TRUE(written.look.found) << c.name;
    // Written aside, the pairs never pass 64 KiB and a piece.
    EXPECT_LT(written.longest_piece, 70u * 1024) << c.name;
  }
}

// A walk from the comment meets no packet: the file changed since the first.
TEST(XmpPropertiesJsonTest, NoPacketWhereThereWasOneIsSaid) {
  const std::string bytes = GifBytes::header().comment("c").trailer().str();
  MemoryReader disk;
  disk.write("a.gif", bytes);
  const Handle source = disk.open_read("a.gif");
  std::string out;
  const XmpPropertiesLook look =
      append_xmp_properties_json(disk, source, 13, out, [] {});
  disk.close(source);
  EXPECT_EQ(out, "null");
  EXPECT_TRUE(look.read);
  EXPECT_FALSE(look.found);
}

}  // namespace
