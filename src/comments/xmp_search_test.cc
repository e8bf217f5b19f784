#include "comments/xmp_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string packet(const std::string& body) {
  return "<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' "
         "dc:format='image/GIF'>" +
         body + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

bool found(const std::string& text, const std::string& search_string,
           std::size_t piece, Charset charset = Charset::kAuto) {
  const SearchString search{search_string, charset, nullptr};
  XmpTextSearch search_in(search);
  for (std::size_t at = 0; at < text.size(); at += piece) {
    search_in.feed(std::string_view(text).substr(at, piece));
  }
  const bool answer = search_in.found();
  EXPECT_EQ(search_in.found(), answer) << "asked twice";
  return answer;
}

struct Case {
  const char* name;
  std::string text;
  std::string search;
  bool found;
};

TEST(XmpTextSearchTest, LooksInEachValueFoldedAsCommentsAre) {
  const std::string creator = packet(
      "<dc:creator><rdf:Seq><rdf:li>Jane\n  DEV</rdf:li>"
      "<rdf:li>Sam Ro\xc3\xa9</rdf:li></rdf:Seq></dc:creator>");
  const std::string filler(70 * 1024, ' ');
  const std::vector<Case> cases = {
      {"ElementText", creator, "jane dev", true},
      {"UnicodeCase", creator, "SAM RO\xc3\x89", true},
      {"AttributeValue", creator, "image/gif", true},
      {"NotAcrossTwoValues", creator, "dev sam", false},
      {"TagNamesAreNoText", creator, "creator", false},
      {"PrefixesAreNoText", creator, "rdf:li", false},
      {"AttributeNamesAreNoText", creator, "format", false},
      {"NamespacesAreNoText", creator, "purl.org", false},
      {"NotWellFormedSearchedAsBytes", "<a>Jane Dev</b>", "jane dev", true},
      {"NotWellFormedTagsAsBytes", "<a>Jane Dev</b>", "</b", true},
      {"LongNotWellFormedAtItsStart", "<a>Jane Dev" + filler, "jane dev", true},
      {"LongNotWellFormedAtItsEnd", "<a>" + filler + "Jane Dev", "jane dev",
       true},
      {"LongNotWellFormedWithout", "<a>" + filler, "jane dev", false},
      {"LongWellFormedValue", packet("<dc:d>" + filler + "Jane Dev</dc:d>"),
       "jane dev", true},
      {"Empty", "", "jane", false},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{255},
                              std::size_t{4096}, c.text.size() + 1}) {
      EXPECT_EQ(found(c.text, c.search, piece), c.found)
          << c.name << " in pieces of " << piece;
    }
  }
}

// The values are UTF-8 whatever --charset says; a packet's bytes are read
// by it.
TEST(XmpTextSearchTest, ValuesAreUtf8BytesAreReadByTheCharset) {
  const std::string value = packet("<dc:title>caf\xc3\xa9</dc:title>");
  EXPECT_TRUE(found(value, "caf\xc3\xa9", 7, Charset::kLatin1));
  EXPECT_TRUE(found("<a>caf\xe9", "caf\xc3\xa9", 7, Charset::kLatin1));
  EXPECT_FALSE(found("<a>caf\xe9", "caf\xc3\xa9", 7, Charset::kUtf8));
}

}  // namespace
