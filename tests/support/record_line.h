#pragma once

#include <string>
#include <string_view>

#include "gif/record_json.h"
#include "platform/file_reader.h"

/// The end of a record from the comma after "trailing_bytes" on, for a file
/// with one image of 1x1 at 0,0 without a table or a graphic control (as
/// GifBytes::image() makes it) and no other fact.
inline const std::string kRecordEndOneSmallImage =
    R"(,"frames":[{"left":0,"top":0,"width":1,"height":1,"interlaced":false,)"
    R"("local_colors":null,"delay_cs":0,"disposal":0,)"
    R"("transparent_index":null,"user_input":false}],"loop_count":null,)"
    R"("duration_cs":0,"background_index":0,"aspect":0,"xmp":null,)"
    R"("xmp_properties":[],"icc_profile":null,"plain_text":[]})"
    "\n";
/// The same for a file without images.
inline const std::string kRecordEndNoImage =
    R"(,"frames":[],"loop_count":null,"duration_cs":0,"background_index":0,)"
    R"("aspect":0,"xmp":null,"xmp_properties":[],"icc_profile":null,)"
    R"("plain_text":[]})"
    "\n";

/// Takes every file.
class EveryRecord : public RecordChoice {
 public:
  bool chosen(const GifRecord&) override { return true; }
};

/// The JSON record line of a file, as --json writes it, opened by name.
inline std::string record_json_line(FileReader& disk, std::string_view file) {
  std::string line;
  const JsonSink sink = [&](std::string_view text) { line += text; };
  const Handle source = disk.open_read(file);
  if (source < 0) {
    write_failed_record_json(file, disk.last_error(), sink);
    return line;
  }
  EveryRecord every;
  write_record_json(disk, source, file, every, sink);
  disk.close(source);
  return line;
}
