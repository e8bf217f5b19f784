#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The examples of a markdown page, as the page shows them to a reader.
///
/// An example block is an indented code block (a line indented by four or
/// more blanks after a blank line, up to the first line indented less) in
/// which some line begins with "$ ". Each such line begins a command; a
/// command whose line ends with "\", "|" or "&&" goes on on the next line.
/// The lines after a command, up to the next "$ " line, are the output it
/// shows, without the blank lines that part it from the next command (so an
/// output cannot end in a blank line). A command whose last line ends in a
/// comment "# exit status N" (words may follow N) ends with status N, every
/// other with 0.
///
/// An HTML comment line "<!-- examples: setup: COMMAND -->" before a block
/// (hidden from the reader) names a command that makes the files the block
/// needs; "<!-- examples: not run: REASON -->" marks a block that cannot be
/// run as shown. A heading of level two ("## ") begins a new section, whose
/// examples start from fresh files.
struct ShownCommand {
  int line = 0;         ///< Line of the page where the command begins.
  std::string command;  ///< The command, continuation lines joined by "\n".
  std::string output;   ///< The output shown, each line ended by "\n".
  int status = 0;       ///< The exit status the page states.
};

struct ExampleBlock {
  int line = 0;         ///< Line of the page where the block begins.
  int section = 0;      ///< Counts the "## " headings above the block.
  std::string heading;  ///< The heading of that section.
  std::vector<std::string> setup;
  std::optional<std::string> not_run_reason;
  std::vector<ShownCommand> commands;
};

std::vector<ExampleBlock> example_blocks(std::string_view page);

/// A link of the page: its line and target, "(target)" of "[text](target)".
struct PageLink {
  int line = 0;
  std::string target;
};

/// Every inline link outside code (code blocks and `code spans`).
std::vector<PageLink> page_links(std::string_view page);

/// The anchors GitHub gives the page's headings: lower case, blanks as
/// "-", punctuation other than "-" and "_" left out, "-1", "-2" after
/// repeats.
std::set<std::string> heading_anchors(std::string_view page);

/// Each line with its blanks and carriage returns at the end left out:
/// what a page cannot show.
std::string without_trailing_blanks(std::string_view text);
