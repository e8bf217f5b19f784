#include "console/recording_console.h"

void RecordingConsole::keep(bool error, std::string_view text) {
  if (text.empty()) return;
  if (pieces_.empty() || pieces_.back().error != error) {
    pieces_.push_back({error, std::string()});
  }
  pieces_.back().text.append(text);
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
  for (const Piece& piece : pieces_) {
    if (piece.error) {
      out.print_error(piece.text);
    } else {
      out.print(piece.text);
    }
  }
}

void RecordingConsole::clear() {
  pieces_.clear();
  bytes_ = 0;
}

void RecordingConsole::hand_over_to(RecordingConsole& to) {
  // Into an empty console the pieces move whole, text uncopied.
  if (to.pieces_.empty() && !to.grown_) {
    to.pieces_.swap(pieces_);
    to.bytes_ = bytes_;
  } else {
    for (Piece& piece : pieces_) to.keep(piece.error, piece.text);
  }
  clear();
}
