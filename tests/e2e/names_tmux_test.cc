// What a person sees in a real terminal (tmux, 80x25) when a destination GIF
// is kept or a source name is ambiguous: the lines on standard error stay on
// the screen, below the program's own messages.
#include <gtest/gtest.h>

#include <string>

#include "support/binary_in_tmux.h"
#include "support/gif_bytes.h"

namespace {

/// text as the 80-column pane shows it: cut into rows of 80.
std::string wrapped(const std::string& text) {
  std::string rows;
  for (std::size_t at = 0; at < text.size(); at += 80) {
    if (at > 0) rows += "\n";
    rows += text.substr(at, 80);
  }
  return rows;
}

class NamesInTmux : public BinaryInTmux {
 protected:
  void SetUp() override {
    dir_.write("a.gif", GifBytes::header().comment("red").trailer().str());
    dir_.write("A.GIF", GifBytes::header().comment("blue").trailer().str());
    BinaryInTmux::SetUp();
  }

  /// Runs a command line after clearing the pane; the screen once the
  /// shell has printed the status (as "status-N", in place of the
  /// fixture's run).
  std::string run(const std::string& line) {
    session_->type("clear; " + line + "; echo status-$?");
    session_->keys("Enter");
    EXPECT_TRUE(session_->wait_for("\nstatus-"));
    EXPECT_TRUE(session_->wait_for("\n$"));
    return session_->screen_text();
  }
};

TEST_F(NamesInTmux, AKeptGifIsExplainedBelowTheWarning) {
  const std::string hint =
      "picnote: A.GIF: is a GIF file and was kept; --overwrite replaces it, "
      "and wildcard patterns must be quoted ('*.gif') so that the shell does "
      "not expand them";
  EXPECT_EQ(run("./picnote /c a.gif b.gif"),
            "\n\nPICNOTE V1.0\n\nCreating b.gif\nDone.\nstatus-0\n$");
  EXPECT_EQ(run("./picnote /c b.gif A.GIF"),
            "\n\nPICNOTE V1.0\n\nCreating A.GIF\n"
            "WARNING - Cannot overwrite A.GIF\n" +
                wrapped(hint) + "\n\nDone.\nstatus-2\n$");
}

TEST_F(NamesInTmux, AnAmbiguousNameStaysAboveTheCount) {
  const std::string line =
      "Searching A.gif for RED picnote: \"A.gif\" is ambiguous: without "
      "regard to case it matches \"A.GIF\" and \"a.gif\"; type the name "
      "exactly as the file has it";
  EXPECT_EQ(run("./picnote /f A.gif red"),
            "\n\nPICNOTE V1.0\n" + wrapped(line) +
                "\n\n\nFound in 0 of 0 files.\nstatus-2\n$");
}

}  // namespace
