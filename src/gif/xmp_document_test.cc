#include "gif/xmp_document.h"

#include <gtest/gtest.h>

#include <string>

#include "support/gif_bytes.h"

namespace {

TEST(WellFormedXml, NamesTheLineOfTheFault) {
  const struct {
    const char* document;
    bool well_formed;
    unsigned long line;
    const char* what;
  } cases[] = {
      {"<a/>", true, 0, ""},
      {"<?xpacket begin=''?><a>\n<b/></a><?xpacket end='w'?>", true, 0, ""},
      {"<a>\n<b>\n</a>", false, 3, "mismatched tag"},
      {"", false, 1, "no element found"},
      {"<a/>\n\n<b/>", false, 3, "junk after document element"},
      {"<a x='1' x='2'/>", false, 1, "duplicate attribute"},
      {"<a>&nope;</a>", false, 1, "undefined entity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    XmlFault fault;
    EXPECT_EQ(is_well_formed_xml(c.document, fault), c.well_formed);
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.what, c.what);
  }
}

TEST(XmpPacketOf, AddsTheWrapperOnlyWhenMissing) {
  const std::string begin =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  const std::string end = "\n<?xpacket end=\"w\"?>";
  const struct {
    std::string document;
    std::string packet;
  } cases[] = {
      {"<x/>", begin + "<x/>" + end},
      {"<?xml version='1.0'?>\n<x/>", begin + "<x/>" + end},
      {"\xEF\xBB\xBF<?xml version='1.0'?>\r\n<x/>", begin + "<x/>" + end},
      {"<?xpacket begin='' id='i'?><x/><?xpacket end='r'?>",
       "<?xpacket begin='' id='i'?><x/><?xpacket end='r'?>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xmp_packet_of(c.document), c.packet);
    XmlFault fault;
    EXPECT_TRUE(is_well_formed_xml(xmp_packet_of(c.document), fault))
        << fault.what;
  }
}

/// A copy that keeps what is written.
class WrittenBytes final : public GifSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t count) override {
    written.append(reinterpret_cast<const char*>(bytes), count);
  }

  std::string written;
};

TEST(WriteXmpExtension, IsTheExtensionXmpWritersMake) {
  for (const std::string& packet :
       {std::string("<x/>"), std::string(1000, 'p'), std::string()}) {
    WrittenBytes copy;
    write_xmp_extension(copy, packet);
    EXPECT_EQ(hex(copy.written), hex(GifBytes().xmp(packet).str()));
  }
}

}  // namespace
