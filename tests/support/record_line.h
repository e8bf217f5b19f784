#pragma once

#include <string>
#include <string_view>

#include "gif/record_json.h"
#include "platform/disk.h"

/// Takes every file.
class EveryRecord : public RecordChoice {
 public:
  bool chosen(const GifRecord&) override { return true; }
};

/// The JSON record line of a file, as --json writes it, opened by name.
inline std::string record_json_line(Disk& disk, std::string_view file) {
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
