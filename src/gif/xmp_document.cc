#include "gif/xmp_document.h"

#include <expat.h>

#include <cstdint>
#include <memory>

#include "gif/gif_layout.h"
#include "gif/xmp_packet.h"

namespace {

constexpr std::string_view kWrapperMark = "<?xpacket";
/// The wrapper's begin: its value is the byte order mark in UTF-8, and
/// the id is the one XMP fixes.
constexpr std::string_view kWrapperBegin =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
constexpr std::string_view kWrapperEnd = "\n<?xpacket end=\"w\"?>";
constexpr std::string_view kXmlDeclaration = "<?xml";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

bool is_well_formed_xml(std::string_view document, XmlFault& fault) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(
      XML_ParserCreate(nullptr));
  if (!parser) {
    fault = {0, "out of memory"};
    return false;
  }
  // The document is handed over in pieces an int can count.
  constexpr std::size_t kPiece = 1 << 20;
  std::string_view rest = document;
  do {
    const std::string_view piece = rest.substr(0, kPiece);
    rest.remove_prefix(piece.size());
    if (XML_Parse(parser.get(), piece.data(), static_cast<int>(piece.size()),
                  rest.empty() ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      fault.line = XML_GetCurrentLineNumber(parser.get());
      fault.what = XML_ErrorString(XML_GetErrorCode(parser.get()));
      return false;
    }
  } while (!rest.empty());
  return true;
}

std::string xmp_packet_of(std::string_view document) {
  if (document.find(kWrapperMark) != std::string_view::npos)
    return std::string(document);
  if (document.starts_with(kByteOrderMark))
    document.remove_prefix(kByteOrderMark.size());
  if (document.starts_with(kXmlDeclaration)) {
    const std::size_t end = document.find("?>");
    if (end != std::string_view::npos) document.remove_prefix(end + 2);
    while (!document.empty() &&
           (document.front() == '\n' || document.front() == '\r'))
      document.remove_prefix(1);
  }
  std::string packet(kWrapperBegin);
  packet += document;
  packet += kWrapperEnd;
  return packet;
}

void write_xmp_extension(GifSink& copy, std::string_view packet) {
  const std::uint8_t head[] = {kExtensionIntroducer, kApplicationLabel, 11};
  copy.write(head, sizeof head);
  constexpr std::string_view kIdentifier = "XMP DataXMP";
  copy.write(reinterpret_cast<const std::uint8_t*>(kIdentifier.data()),
             kIdentifier.size());
  copy.write(reinterpret_cast<const std::uint8_t*>(packet.data()),
             packet.size());
  std::uint8_t trailer[kXmpTrailerSize + 1];
  trailer[0] = 0x01;
  for (std::size_t at = 1; at < kXmpTrailerSize; ++at)
    trailer[at] = static_cast<std::uint8_t>(kXmpTrailerSize - 1 - at);
  trailer[kXmpTrailerSize] = 0;  // the chain's terminator
  copy.write(trailer, sizeof trailer);
}
