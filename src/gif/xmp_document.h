#pragma once

#include <string>
#include <string_view>

#include "gif/gif_walk.h"

/// Where an XMP document is not well-formed XML: the line (from 1) and
/// expat's words for what is wrong.
struct XmlFault {
  unsigned long line = 0;
  std::string what;
};

/// Reads document with expat; true when it is well-formed XML, else false
/// with fault telling where and why.
bool is_well_formed_xml(std::string_view document, XmlFault& fault);

/// The packet to write for document: the document as it stands when it
/// holds its "<?xpacket" wrapper, otherwise the document (less an XML
/// declaration, which may only begin a document) between the wrapper's
/// begin and end processing instructions.
std::string xmp_packet_of(std::string_view document);

/// Writes to copy a whole XMP application extension: the introducer and label,
/// the "XMP DataXMP" identifier block, the packet's bytes as they stand (no
/// size bytes: readers walk them as sub-blocks, which the magic trailer
/// brings to its last zero byte), the magic trailer and the terminator.
void write_xmp_extension(GifSink& copy, std::string_view packet);
