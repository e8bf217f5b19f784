#include "console/recording_console.h"

#include <algorithm>

namespace {

/// The most buffer an emptied console keeps for its next output.
constexpr std::size_t kKeptCapacity = 64 * 1024;

}  // namespace

void RecordingConsole::keep(Stream stream, std::string_view text) {
  if (text.empty()) return;
  if (pieces_.empty() || sealed_ || pieces_.back().stream != stream) {
    pieces_.push_back({stream, text_.size(), 0});
    sealed_ = false;
  }
  text_.append(text);
  pieces_.back().size += text.size();
  bytes_ += text.size();
  // The hook may write through this console's replay; it is not entered
  // again from there.
  if (grown_ && !growing_ && bytes_ > limit_) {
    growing_ = true;
    grown_();
    growing_ = false;
  }
}

void RecordingConsole::replay(Console& out) const {
  replay(out, forgotten_, forgotten_ + pieces_.size());
}

void RecordingConsole::replay(Console& out, std::size_t from_mark,
                              std::size_t to_mark) const {
  const std::size_t from = std::max(from_mark, forgotten_) - forgotten_;
  const std::size_t to =
      std::min(std::max(to_mark, forgotten_) - forgotten_, pieces_.size());
  for (std::size_t i = from; i < to; ++i) {
    const Piece& piece = pieces_[i];
    const std::string_view text =
        std::string_view(text_).substr(piece.begin, piece.size);
    switch (piece.stream) {
      case Stream::kOutput:
        out.print(text);
        break;
      case Stream::kError:
        out.print_error(text);
        break;
      case Stream::kBytes:
        out.print_bytes(text);
        break;
    }
  }
}

void RecordingConsole::clear() {
  pieces_.clear();
  text_.clear();
  // A small buffer is kept for the next output; a large one (a long
  // comment's record) goes, so that consoles at rest hold little.
  if (text_.capacity() > kKeptCapacity) std::string().swap(text_);
  forgotten_ = 0;
  sealed_ = false;
  bytes_ = 0;
}

void RecordingConsole::write_out(Console& out) {
  replay(out);
  forgotten_ += pieces_.size();
  pieces_.clear();
  text_.clear();
  if (text_.capacity() > kKeptCapacity) std::string().swap(text_);
  bytes_ = 0;
}

void RecordingConsole::hand_over_to(RecordingConsole& to) {
  // Into an empty console the pieces move whole, text uncopied.
  if (to.pieces_.empty() && to.forgotten_ == 0 && !to.grown_) {
    to.pieces_.swap(pieces_);
    to.text_.swap(text_);
    to.bytes_ = bytes_;
    to.forgotten_ = forgotten_;
    to.sealed_ = sealed_;
  } else {
    for (const Piece& piece : pieces_) {
      to.keep(piece.stream,
              std::string_view(text_).substr(piece.begin, piece.size));
    }
  }
  clear();
}
