#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_reader.h"

/// What the look at a packet's properties came to: read, false when the
/// source could not be read again; found, false when the packet was not
/// met again, or was no longer the packet the first read found well-formed
/// (the file changed).
struct XmpPropertiesLook {
  bool read = true;
  bool found = true;
};

/// Appends the JSON value of xmp_properties for the XMP packet whose
/// extension begins at xmp_at (GifRecord::first_xmp_at): a list of
/// [name, value] pairs (XmpPropertyReader), or null when the packet is not
/// well-formed XML or cannot be read within the reader's bounds. The pairs
/// are written aside while the packet is read to know it is well-formed;
/// when they pass 64 KiB, the packet is read again to write them as they
/// are read, so that the value costs no more memory however long the
/// packet. flush_when_full is called as the text in out grows.
XmpPropertiesLook append_xmp_properties_json(
    FileReader& disk, Handle source, std::uint64_t xmp_at, std::string& out,
    const std::function<void()>& flush_when_full);
