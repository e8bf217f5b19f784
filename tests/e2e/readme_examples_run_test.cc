// The examples of README.md and of docs/*.md, run as a reader would type
// them: each "$ " command by bash, with the built picnote first on the PATH,
// in a scratch copy of samples/ made afresh for each section of the page
// ("## " heading), the commands of a section one after the other in it.
// What a command writes to standard output and standard error, together in
// one pipe as `2>&1 | cat` shows them, is compared with the output the page
// shows, line by line with the blanks and carriage returns at the ends of lines
// left out (a page cannot show them), and its exit status with the one the page
// states (0 unless the command ends in "# exit status N"). The rules of the
// markdown are in tests/support/markdown_examples.h. Every relative link of the
// pages points to a file that exists and to a heading it has.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/markdown_examples.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = PICNOTE_SOURCE_DIR;

/// README.md, then the pages of docs/ in name order.
std::vector<std::string> documentation_pages() {
  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(kSourceDir / "docs")) {
    if (entry.path().extension() == ".md") {
      pages.push_back("docs/" + entry.path().filename().string());
    }
  }
  std::sort(pages.begin(), pages.end());
  pages.insert(pages.begin(), "README.md");
  return pages;
}

struct ShellOutcome {
  std::string text;  ///< Standard output and error, as one pipe carried them.
  int status = -1;
};

/// Runs a command as bash -c in dir, standard input /dev/null, both output
/// streams into one pipe; a run over two minutes is ended (status 124).
ShellOutcome run_in(const std::string& dir, const std::string& command) {
  const std::string binary_dir = fs::path(PICNOTE_BINARY).parent_path();
  const std::string line =
      "cd " + shell_quote(dir) + " && PATH=" + shell_quote(binary_dir) +
      ":\"$PATH\" LC_ALL=C.UTF-8 exec timeout 120 bash -c " +
      shell_quote(command) + " </dev/null 2>&1";
  ShellOutcome outcome;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return outcome;
  std::array<char, 65536> chunk;
  std::size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
    outcome.text.append(chunk.data(), got);
  }
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

/// A scratch directory holding a copy of every file of samples/.
void copy_samples(const TempDir& scratch) {
  for (const auto& entry : fs::directory_iterator(kSourceDir / "samples")) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), scratch.at(entry.path().filename().string()));
    }
  }
}

std::string page_text(const std::string& page) {
  return read_file((kSourceDir / page).string());
}

void run_block(const std::string& page, const ExampleBlock& block,
               const TempDir& scratch) {
  for (const std::string& setup : block.setup) {
    const ShellOutcome made = run_in(scratch.path(), setup);
    EXPECT_EQ(made.status, 0)
        << page << ":" << block.line << ": setup " << setup << "\n"
        << made.text;
  }
  for (const ShownCommand& shown : block.commands) {
    const ShellOutcome ran = run_in(scratch.path(), shown.command);
    EXPECT_EQ(without_trailing_blanks(ran.text), shown.output)
        << page << ":" << shown.line << ": $ " << shown.command;
    EXPECT_EQ(ran.status, shown.status)
        << page << ":" << shown.line << ": $ " << shown.command << "\n"
        << ran.text;
  }
}

/// The indented lines of the page that begin with "$ ".
std::size_t prompt_lines(const std::string& text) {
  static const std::regex kPrompt("^ {4,}\\$ ");
  std::size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, kPrompt)) ++count;
  }
  return count;
}

std::size_t commands_in(const std::vector<ExampleBlock>& blocks) {
  std::size_t count = 0;
  for (const ExampleBlock& block : blocks) count += block.commands.size();
  return count;
}

class PageExamples : public testing::TestWithParam<std::string> {};

TEST_P(PageExamples, GiveTheOutputShown) {
  const std::string& page = GetParam();
  const std::vector<ExampleBlock> blocks = example_blocks(page_text(page));
  if (page == "README.md") {
    ASSERT_FALSE(blocks.empty()) << "README.md shows no example";
  }
  EXPECT_EQ(commands_in(blocks), prompt_lines(page_text(page)))
      << page << ": an indented \"$ \" line outside an example block (one"
      << " needs a blank line before it, also after a directive)";
  std::unique_ptr<TempDir> scratch;
  int section = -1;
  for (const ExampleBlock& block : blocks) {
    if (block.not_run_reason) {
      EXPECT_FALSE(block.not_run_reason->empty())
          << page << ":" << block.line << ": a block not run says why";
      continue;
    }
    if (!scratch || block.section != section) {
      scratch = std::make_unique<TempDir>();
      copy_samples(*scratch);
      section = block.section;
    }
    SCOPED_TRACE(page + ", section " + block.heading);
    run_block(page, block, *scratch);
  }
}

TEST_P(PageExamples, LinkToFilesAndHeadingsThatExist) {
  const std::string& page = GetParam();
  const fs::path page_dir = (kSourceDir / page).parent_path();
  for (const PageLink& link : page_links(page_text(page))) {
    if (link.target.find("://") != std::string::npos ||
        link.target.starts_with("mailto:")) {
      continue;
    }
    const std::size_t hash = link.target.find('#');
    const std::string file = link.target.substr(0, hash);
    const fs::path target = file.empty() ? kSourceDir / page : page_dir / file;
    const std::string where =
        page + ":" + std::to_string(link.line) + ": " + link.target;
    ASSERT_TRUE(fs::exists(target)) << where;
    if (hash == std::string::npos) continue;
    const std::string anchor = link.target.substr(hash + 1);
    EXPECT_TRUE(heading_anchors(read_file(target.string())).contains(anchor))
        << where;
  }
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace_if(
      name.begin(), name.end(),
      [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, PageExamples,
                         testing::ValuesIn(documentation_pages()), test_name);

}  // namespace
