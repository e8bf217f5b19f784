#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screenless_console.h"

/// A console that keeps what it is given, standard output and error output
/// in the order they came, to be written out later (replay) on another
/// console: a file visited on a worker thread is told on the real console
/// only when the files before it have been. It behaves as the plain stream
/// does: no cursor, no pager, never a key.
class RecordingConsole : public ScreenlessConsole {
 public:
  /// What the console stands for: whether its error output would show on
  /// the screen, and the screen's size.
  struct Face {
    bool errors_on_screen = false;
    int rows = 25;
    int columns = 80;
  };
  explicit RecordingConsole(const Face& face) : face_(face) {}

  void print(std::string_view text) override { keep(Stream::kOutput, text); }
  void print_error(std::string_view text) override {
    keep(Stream::kError, text);
  }
  void print_bytes(std::string_view bytes) override {
    keep(Stream::kBytes, bytes);
  }
  bool errors_on_screen() const override { return face_.errors_on_screen; }
  int rows() override { return face_.rows; }
  int columns() override { return face_.columns; }

  /// Called when the text kept grows past limit bytes, so that it can be
  /// written out (replay, then clear) before more comes.
  void on_growth_past(std::size_t limit, std::function<void()> hook) {
    limit_ = limit;
    grown_ = std::move(hook);
  }
  /// Writes everything kept to out, in order, each piece to the stream it
  /// came for, as it came (print, print_error or print_bytes).
  void replay(Console& out) const;
  /// The same for the pieces between two marks only, those still kept.
  void replay(Console& out, std::size_t from_mark, std::size_t to_mark) const;
  /// Where the text kept ends now, counted since the console was last
  /// emptied: what was written out and forgotten since still counts, so
  /// that marks taken before stay good.
  /// Text kept after a mark starts a piece of its own.
  std::size_t mark() {
    sealed_ = true;
    return forgotten_ + pieces_.size();
  }
  /// Forgets what was kept, marks too.
  void clear();
  /// Writes everything kept to out and forgets it; the marks stay good.
  void write_out(Console& out);
  /// Moves what was kept to the end of to's, leaving this one empty; to
  /// keeps this one's marks when it was empty.
  void hand_over_to(RecordingConsole& to);
  /// The bytes kept.
  std::size_t size() const { return bytes_; }

 private:
  /// A stretch of text_ for one stream. The text of every piece is kept in
  /// one buffer, which a console emptied keeps for the next: a batch's
  /// output costs no allocation a file.
  /// Which call a piece came through.
  enum class Stream : std::uint8_t { kOutput, kError, kBytes };
  struct Piece {
    Stream stream;
    std::size_t begin;
    std::size_t size;
  };
  void keep(Stream stream, std::string_view text);

  Face face_;
  std::vector<Piece> pieces_;
  std::string text_;
  /// Pieces written out and forgotten before the first one kept.
  std::size_t forgotten_ = 0;
  /// The last piece ends at a mark: the next text starts a new one.
  bool sealed_ = false;
  std::size_t bytes_ = 0;
  std::size_t limit_ = 0;
  std::function<void()> grown_;
  bool growing_ = false;
};
