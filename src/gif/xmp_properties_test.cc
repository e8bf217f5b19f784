#include "gif/xmp_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

/// Keeps every property told, and checks that begins and ends pair up.
class KeptProperties final : public XmpPropertySink {
 public:
  void property_begins(std::string_view name) override {
    EXPECT_FALSE(open_) << "a property began inside " << pairs.back().first;
    open_ = true;
    pairs.emplace_back(std::string(name), std::string());
  }
  void value_piece(std::string_view piece) override {
    ASSERT_TRUE(open_) << "a value piece outside a property";
    pairs.back().second.append(piece);
  }
  void property_ends() override {
    EXPECT_TRUE(open_) << "a property ended that had not begun";
    open_ = false;
  }
  bool open() const { return open_; }

  Pairs pairs;

 private:
  bool open_ = false;
};

struct Read {
  bool well_formed;
  Pairs pairs;
};

/// What the reader makes of packet handed over in pieces of piece bytes.
Read read(const std::string& packet, std::size_t piece) {
  KeptProperties kept;
  bool well_formed = false;
  {
    XmpPropertyReader reader(kept);
    for (std::size_t at = 0; at < packet.size(); at += piece) {
      reader.feed(std::string_view(packet).substr(at, piece));
    }
    well_formed = reader.finish();
  }
  EXPECT_FALSE(kept.open()) << "a property was left open";
  return {well_formed, kept.pairs};
}

/// A packet as exiftool and Adobe's toolkit write it, around descriptions.
std::string packet(const std::string& descriptions) {
  return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n" +
         descriptions + "</rdf:RDF>\n</x:xmpmeta>\n" + std::string(200, ' ') +
         "\n<?xpacket end='w'?>";
}

constexpr const char* kDc = " xmlns:dc='http://purl.org/dc/elements/1.1/'";

std::string description(const std::string& attributes,
                        const std::string& body) {
  return "<rdf:Description rdf:about=''" + std::string(kDc) +
         " xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
         " xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'"
         " xmlns:stRef='http://ns.adobe.com/xap/1.0/sType/ResourceRef#'"
         " xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'"
         " xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/'" +
         attributes + ">\n" + body + "</rdf:Description>\n";
}

struct Case {
  const char* name;
  std::string packet;
  Read expected;
};

std::vector<Case> well_formed_cases() {
  return {
      {"SimpleProperties",
       packet(description("",
                          "<dc:format>image/gif</dc:format>\n"
                          "<xmp:Rating>3</xmp:Rating>\n")),
       {true, {{"dc:format", "image/gif"}, {"xmp:Rating", "3"}}}},
      {"SeqBagAltEachItemAPair",
       packet(description(
           "",
           "<dc:creator><rdf:Seq><rdf:li>Jane Dev</rdf:li>"
           "<rdf:li>Sam Roe</rdf:li></rdf:Seq></dc:creator>\n"
           "<dc:subject>\n <rdf:Bag>\n  <rdf:li>cats</rdf:li>\n"
           "  <rdf:li>dogs</rdf:li>\n </rdf:Bag>\n</dc:subject>\n"
           "<dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>CC-BY 4.0"
           "</rdf:li><rdf:li xml:lang='de'>CC-BY 4.0 (de)</rdf:li>"
           "</rdf:Alt></dc:rights>\n")),
       {true,
        {{"dc:creator", "Jane Dev"},
         {"dc:creator", "Sam Roe"},
         {"dc:subject", "cats"},
         {"dc:subject", "dogs"},
         {"dc:rights", "CC-BY 4.0"},
         {"dc:rights[de]", "CC-BY 4.0 (de)"}}}},
      {"AttributesOfTheDescriptionInDocumentOrder",
       packet(description(" xmp:CreatorTool='Tool &amp; Co' xmp:Rating='5'",
                          "<dc:format>image/gif</dc:format>\n")),
       {true,
        {{"xmp:CreatorTool", "Tool & Co"},
         {"xmp:Rating", "5"},
         {"dc:format", "image/gif"}}}},
      {"LanguageOnThePropertyAndInheritedFromTheDescription",
       packet(description("", "<dc:title xml:lang='fr'>Chat</dc:title>\n") +
              "<rdf:Description rdf:about='' xml:lang='en'" + kDc +
              " dc:source='shop'><dc:title>Cat</dc:title>"
              "<dc:type xml:lang=''>image</dc:type></rdf:Description>"),
       {true,
        {{"dc:title[fr]", "Chat"},
         {"dc:source[en]", "shop"},
         {"dc:title[en]", "Cat"},
         {"dc:type", "image"}}}},
      {"StructuresNamedByTheirPath",
       packet(description(
           "",
           "<xmpMM:DerivedFrom rdf:parseType='Resource'>\n"
           "  <stRef:instanceID>iid:1</stRef:instanceID>\n"
           "  <stRef:documentID>did:1</stRef:documentID>\n"
           "</xmpMM:DerivedFrom>\n"
           "<xmpMM:ManagedFrom><rdf:Description stRef:instanceID='iid:2'>"
           "<stRef:documentID>did:2</stRef:documentID>"
           "</rdf:Description></xmpMM:ManagedFrom>\n"
           "<xmpMM:Ingredients stRef:filePath='a.psd'/>\n"
           "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType='Resource'>"
           "<stEvt:action>created</stEvt:action></rdf:li>"
           "<rdf:li stEvt:action='saved'/></rdf:Seq></xmpMM:History>\n")),
       {true,
        {{"xmpMM:DerivedFrom/stRef:instanceID", "iid:1"},
         {"xmpMM:DerivedFrom/stRef:documentID", "did:1"},
         {"xmpMM:ManagedFrom/stRef:instanceID", "iid:2"},
         {"xmpMM:ManagedFrom/stRef:documentID", "did:2"},
         {"xmpMM:Ingredients/stRef:filePath", "a.psd"},
         {"xmpMM:History/stEvt:action", "created"},
         {"xmpMM:History/stEvt:action", "saved"}}}},
      {"ResourceQualifiedValueAndEmptyValues",
       packet(description(
           "",
           "<xmpRights:WebStatement rdf:resource='https://example.org/l'/>\n"
           "<dc:creator rdf:parseType='Resource'><rdf:value>Jane</rdf:value>"
           "<xmp:Role>author</xmp:Role></dc:creator>\n"
           "<xmp:Label/>\n<xmp:Nickname>  </xmp:Nickname>\n"
           "<dc:subject><rdf:Bag/></dc:subject>\n")),
       {true,
        {{"xmpRights:WebStatement", "https://example.org/l"},
         {"dc:creator", "Jane"},
         {"dc:creator/xmp:Role", "author"},
         {"xmp:Label", ""},
         {"xmp:Nickname", "  "}}}},
      {"TextKeptAsWrittenMarkupInsideAValueLeftOut",
       packet(
           description("",
                       "<dc:description> two\nlines &lt;b&gt; <![CDATA[<x>]]>"
                       "</dc:description>\n<xmp:Note>bold <b:i xmlns:b='b'>"
                       "here</b:i> too</xmp:Note>\n")),
       {true,
        {{"dc:description", " two\nlines <b> <x>"},
         {"xmp:Note", "bold here too"}}}},
      {"PrefixesAsWritten",
       packet("<rdf:Description xmlns:Iptc4xmpCore="
              "'http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/' "
              "xmlns:p='http://ns.adobe.com/photoshop/1.0/' "
              "p:City='Oslo'><Iptc4xmpCore:Location>Harbour"
              "</Iptc4xmpCore:Location></rdf:Description>\n"),
       {true, {{"p:City", "Oslo"}, {"Iptc4xmpCore:Location", "Harbour"}}}},
      {"NoProperties", packet(""), {true, {}}},
      {"NothingOutsideRdf",
       "<x:xmpmeta xmlns:x='adobe:ns:meta/'><x:note>left out</x:note>"
       "</x:xmpmeta>",
       {true, {}}},
  };
}

TEST(XmpPropertyReaderTest, ReadsPropertiesInThePacketsOrder) {
  for (const Case& c : well_formed_cases()) {
    const Read got = read(c.packet, c.packet.size());
    EXPECT_EQ(got.well_formed, c.expected.well_formed) << c.name;
    EXPECT_EQ(got.pairs, c.expected.pairs) << c.name;
  }
}

TEST(XmpPropertyReaderTest, ReadsAlikeHoweverThePacketIsCut) {
  for (const Case& c : well_formed_cases()) {
    const Read whole = read(c.packet, c.packet.size());
    for (std::size_t cut = 1; cut < c.packet.size(); ++cut) {
      KeptProperties kept;
      XmpPropertyReader reader(kept);
      reader.feed(std::string_view(c.packet).substr(0, cut));
      reader.feed(std::string_view(c.packet).substr(cut));
      ASSERT_EQ(reader.finish(), whole.well_formed) << c.name << " cut " << cut;
      ASSERT_EQ(kept.pairs, whole.pairs) << c.name << " cut " << cut;
    }
    const Read bytes = read(c.packet, 1);
    EXPECT_EQ(bytes.well_formed, whole.well_formed) << c.name;
    EXPECT_EQ(bytes.pairs, whole.pairs) << c.name << " a byte at a time";
  }
}

TEST(XmpPropertyReaderTest, ANotWellFormedPacketIsSaidSo) {
  const std::string good =
      packet(description("", "<dc:format>gif</dc:format>"));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"Empty", ""},
      {"CutShort", good.substr(0, good.size() / 2)},
      {"UnclosedElement", packet("<rdf:Description>")},
      {"MismatchedTag", packet(description("", "<dc:format>gif</dc:title>"))},
      {"UnboundPrefix", packet("<rdf:Description><zz:a>1</zz:a>"
                               "</rdf:Description>")},
      {"BadEntity", packet(description("", "<dc:format>&nope;</dc:format>"))},
      {"InvalidUtf8", packet(description("", "<dc:format>\xFF</dc:format>"))},
      {"JunkAfterTheRoot", good + "<x/>"},
      {"NotXml", "GIF89a\x01\x02"},
  };
  for (const auto& [name, bytes] : cases) {
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{7}, bytes.size() + 1}) {
      EXPECT_FALSE(read(bytes, piece).well_formed) << name << " " << piece;
    }
  }
}

TEST(XmpPropertyReaderTest,
     ALongValueStreamsButPacketsPastTheBoundsAreGivenUp) {
  // A value's text is handed on as it comes, whatever its length.
  const std::string long_text(3 * XmpPropertyReader::kParserMemory, 'v');
  const Read streamed =
      read(packet(description("", "<dc:format>" + long_text + "</dc:format>")),
           4096);
  EXPECT_TRUE(streamed.well_formed);
  ASSERT_EQ(streamed.pairs.size(), 1u);
  EXPECT_EQ(streamed.pairs[0].second, long_text);
  // One attribute must fit in the parser's memory.
  const Read long_attribute =
      read(packet(description(" xmp:Label='" + long_text + "'", "")), 4096);
  EXPECT_FALSE(long_attribute.well_formed);
  std::string deep;
  for (std::size_t level = 0; level <= XmpPropertyReader::kDeepest; ++level) {
    deep += "<rdf:Description><dc:a>";
  }
  EXPECT_FALSE(read(packet(deep), 4096).well_formed);
  const std::string long_name(XmpPropertyReader::kLongestName, 'n');
  EXPECT_FALSE(read(packet("<rdf:Description><dc:" + long_name + kDc +
                           ">1</dc:" + long_name + "></rdf:Description>"),
                    4096)
                   .well_formed);
  // An entity that expands past every bound is refused, not expanded.
  const std::string laughs =
      "<!DOCTYPE x [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
      "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
      "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
      "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
      "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
      "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>"
      "<!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>]>"
      "<x>&g;</x>";
  EXPECT_FALSE(read(laughs, laughs.size()).well_formed);
}

}  // namespace
