#pragma once

#include <cstdint>

#include "gif/gif_walk.h"

struct FileWork;

/// What the extract, display, find and info commands share in their walk of
/// a source: GIF87a and GIF89a alike, nothing written but what the command
/// writes itself, an unknown extension named on the screen and skipped, and
/// an end before the trailer said on the screen and in the status. Each
/// command says what it does with a comment extension.
class SourceScan : public GifConsumer {
 public:
  explicit SourceScan(FileWork& rs) : rs_(rs) {}

  /// A comment extension, its chain not yet read.
  virtual ChainUse on_comment() = 0;
  /// An application extension and a plain text extension, their chains not
  /// yet read: stepped over unless the command looks at them.
  virtual ChainUse on_application() { return ChainUse::kSkip; }
  virtual ChainUse on_plain_text() { return ChainUse::kSkip; }
  /// After the header was found to be a GIF's: false ends the scan there.
  virtual bool on_gif_header() { return true; }

  bool on_header(std::uint8_t* header, long got) final;
  ChainUse on_extension(std::uint8_t label) final;
  void on_cut_short() final;

  /// True once the header was a GIF's and the scan went on past it.
  bool walked() const { return walked_; }

 protected:
  FileWork& rs_;

 private:
  bool walked_ = false;
};

/// Opens the source, walks it for scan and closes it; true when the file was
/// opened, was a GIF and its blocks were walked.
bool scan_source(FileWork& rs, SourceScan& scan);

/// " \n%s is not recognized as GIF format.\n" with the source name; marks
/// the run with the warning status. The create command says it too.
void report_not_gif(FileWork& rs);
