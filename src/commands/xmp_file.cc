#include "commands/xmp_file.h"

#include <cstddef>
#include <string>

#include "commands/file_work.h"
#include "gif/gif_layout.h"
#include "gif/xmp_document.h"

namespace {

/// The picnote: line of an XMP document that is not well-formed XML: its
/// name, the line of the fault and expat's words.
void refuse_xmp_document(FileWork& rs, const XmlFault& fault) {
  const std::string where = rs.xmp_file + ":" + std::to_string(fault.line);
  rs.report_file_problem(
      where, "not well-formed XML (" + fault.what + "); nothing was written");
}

}  // namespace

bool load_xmp_packet(FileWork& rs) {
  if (rs.xmp_file.empty()) return true;
  const Handle handle = rs.disk.open_read(rs.xmp_file);
  if (handle == -1) {
    rs.report_file_problem(rs.xmp_file, rs.disk.last_error());
    rs.mark_failed();
    return false;
  }
  std::string document;
  for (;;) {
    const long got = rs.disk.read(handle, rs.transfer_buffer, kByteBufferSize);
    if (got <= 0) {
      if (got < 0) {
        rs.report_file_problem(rs.xmp_file, rs.disk.last_error());
        rs.disk.close(handle);
        rs.mark_failed();
        return false;
      }
      break;
    }
    document.append(reinterpret_cast<const char*>(rs.transfer_buffer),
                    static_cast<std::size_t>(got));
  }
  rs.disk.close(handle);
  XmlFault fault;
  if (!is_well_formed_xml(document, fault)) {
    refuse_xmp_document(rs, fault);
    rs.mark_failed();
    return false;
  }
  rs.xmp_packet = xmp_packet_of(document);
  return true;
}
