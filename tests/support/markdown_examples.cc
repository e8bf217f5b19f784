#include "support/markdown_examples.h"

#include <cctype>
#include <cstddef>
#include <map>
#include <regex>

namespace {

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::size_t indent_of(const std::string& line) {
  std::size_t blanks = 0;
  while (blanks < line.size() && line[blanks] == ' ') ++blanks;
  return blanks;
}

bool is_blank(const std::string& line) {
  return indent_of(line) == line.size();
}

bool begins_command(const std::string& line) {
  return line.starts_with("$ ");
}

bool goes_on(const std::string& command_line) {
  const std::string text = without_trailing_blanks(command_line);
  return text.ends_with("\\") || text.ends_with("|") || text.ends_with("&&");
}

int stated_status(const std::string& command) {
  static const std::regex kStatus("# exit status ([0-9]+)\\b[^\\n]*$");
  std::smatch found;
  if (std::regex_search(command, found, kStatus)) return std::stoi(found[1]);
  return 0;
}

/// The commands of a block's lines, its indent already taken off.
std::vector<ShownCommand> block_commands(const std::vector<std::string>& body,
                                         int first_line) {
  std::vector<ShownCommand> commands;
  std::size_t at = 0;
  while (at < body.size() && !begins_command(body[at])) ++at;
  while (at < body.size()) {
    ShownCommand shown;
    shown.line = first_line + static_cast<int>(at);
    shown.command = body[at].substr(2);
    while (goes_on(body[at]) && at + 1 < body.size()) {
      shown.command += "\n" + body[++at];
    }
    std::vector<std::string> output;
    for (++at; at < body.size() && !begins_command(body[at]); ++at) {
      output.push_back(body[at]);
    }
    while (!output.empty() && is_blank(output.back())) output.pop_back();
    for (const std::string& line : output) shown.output += line + "\n";
    shown.status = stated_status(shown.command);
    commands.push_back(shown);
  }
  return commands;
}

/// The text of an "<!-- examples: KEY: VALUE -->" line after "KEY: ".
std::optional<std::string> directive(const std::string& line,
                                     const std::string& key) {
  const std::string opening = "<!-- examples: " + key + ":";
  const std::string closing = "-->";
  const std::string text = without_trailing_blanks(line);
  if (!text.starts_with(opening) || !text.ends_with(closing)) {
    return std::nullopt;
  }
  std::string value = text.substr(
      opening.size(), text.size() - opening.size() - closing.size());
  const std::size_t first = value.find_first_not_of(' ');
  const std::size_t last = value.find_last_not_of(' ');
  if (first == std::string::npos) return std::string();
  return value.substr(first, last - first + 1);
}

struct BlockStart {
  std::size_t indent = 0;
  std::size_t end = 0;  ///< One past the block's last non-blank line.
};

BlockStart block_extent(const std::vector<std::string>& lines,
                        std::size_t first) {
  BlockStart block{indent_of(lines[first]), first + 1};
  for (std::size_t at = first + 1; at < lines.size(); ++at) {
    if (is_blank(lines[at])) continue;
    if (indent_of(lines[at]) < block.indent) break;
    block.end = at + 1;
  }
  return block;
}

bool opens_fence(const std::string& line) {
  const std::string text = line.substr(indent_of(line));
  return text.starts_with("```") || text.starts_with("~~~");
}

}  // namespace

std::string without_trailing_blanks(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() &&
           (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    out += line;
    if (ended) out += '\n';
    start = end + 1;
  }
  return out;
}

std::vector<ExampleBlock> example_blocks(std::string_view page) {
  const std::vector<std::string> lines = split_lines(page);
  std::vector<ExampleBlock> blocks;
  ExampleBlock pending;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (line.starts_with("## ")) {
      ++pending.section;
      pending.heading = line.substr(3);
      continue;
    }
    if (auto setup = directive(line, "setup")) {
      pending.setup.push_back(*setup);
      continue;
    }
    if (auto reason = directive(line, "not run")) {
      pending.not_run_reason = *reason;
      continue;
    }
    const bool after_blank = at == 0 || is_blank(lines[at - 1]);
    if (is_blank(line) || indent_of(line) < 4 || !after_blank) continue;
    const BlockStart extent = block_extent(lines, at);
    std::vector<std::string> body;
    for (std::size_t in = at; in < extent.end; ++in) {
      body.push_back(lines[in].size() > extent.indent
                         ? lines[in].substr(extent.indent)
                         : std::string());
    }
    ExampleBlock block = pending;
    block.line = static_cast<int>(at) + 1;
    block.commands = block_commands(body, block.line);
    if (!block.commands.empty()) blocks.push_back(block);
    pending.setup.clear();
    pending.not_run_reason.reset();
    at = extent.end - 1;
  }
  return blocks;
}

std::vector<PageLink> page_links(std::string_view page) {
  static const std::regex kLink("\\]\\(([^)\\s]+)\\)");
  static const std::regex kCodeSpan("`[^`]*`");
  const std::vector<std::string> lines = split_lines(page);
  std::vector<PageLink> links;
  bool in_fence = false;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (opens_fence(lines[at])) in_fence = !in_fence;
    if (in_fence) continue;
    const bool after_blank = at == 0 || is_blank(lines[at - 1]);
    if (after_blank && !is_blank(lines[at]) && indent_of(lines[at]) >= 4) {
      at = block_extent(lines, at).end - 1;
      continue;
    }
    const std::string text = std::regex_replace(lines[at], kCodeSpan, "");
    for (std::sregex_iterator it(text.begin(), text.end(), kLink), end;
         it != end; ++it) {
      links.push_back({static_cast<int>(at) + 1, (*it)[1]});
    }
  }
  return links;
}

std::set<std::string> heading_anchors(std::string_view page) {
  std::set<std::string> anchors;
  std::map<std::string, int> seen;
  bool in_fence = false;
  for (const std::string& line : split_lines(page)) {
    if (opens_fence(line)) in_fence = !in_fence;
    if (in_fence || !line.starts_with("#")) continue;
    const std::size_t text_start = line.find_first_not_of('#');
    if (text_start == std::string::npos || line[text_start] != ' ') continue;
    std::string anchor;
    for (char c : without_trailing_blanks(line.substr(text_start + 1))) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_') {
        anchor += static_cast<char>(std::tolower(byte));
      } else if (c == ' ') {
        anchor += '-';
      }
    }
    const int repeats = seen[anchor]++;
    anchors.insert(repeats == 0 ? anchor
                                : anchor + "-" + std::to_string(repeats));
  }
  return anchors;
}
