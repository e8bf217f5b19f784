#include "run/line_refusals.h"

#include <algorithm>
#include <span>
#include <string>

#include "base/ascii_case.h"
#include "console/console.h"
#include "gif/gif_signature.h"
#include "platform/disk.h"
#include "run/listed_files.h"
#include "run/name_slots.h"

namespace {

/// The switches of the commands in the set, as a message names them: "/c",
/// "/i and /f".
std::string switches_of(CommandSet commands) {
  std::string text;
  for (const Switch& sw : switch_rows()) {
    if (!sw.command || !commands.has(*sw.command)) continue;
    if (!text.empty()) text += " and ";
    text += sw.text;
  }
  return text;
}

/// The refusal of an option given to a command it does not go with: of the
/// given rows that are refused so, the one of the first turn, told with
/// the other options of its turn ("--in-place and --comment go with /c
/// only"). Empty when there is none.
std::string command_misuse(const GivenOptions& given, Command command) {
  const OptionRow* first = nullptr;
  for (const OptionRow* row : given) {
    if (row->refused_in_turn == 0 || row->commands.has(command)) continue;
    if (!first || row->refused_in_turn < first->refused_in_turn) first = row;
  }
  if (!first) return {};
  std::string names;
  int told = 0;
  for (const OptionRow& row : option_rows()) {
    if (row.refused_in_turn != first->refused_in_turn) continue;
    if (told++ > 0) names += " and ";
    names += row.long_name;
  }
  return names + (told > 1 ? " go with " : " goes with ") +
         switches_of(first->commands) + " only";
}

/// Whether the run prints the names of files for a script: a quiet find
/// or info listing, not its JSON records.
bool prints_names_for_scripts(const RunSettings& settings) {
  return settings.quiet && !settings.json &&
         (settings.command == Command::kFind ||
          settings.command == Command::kInfo);
}

/// Why --append cannot work on a line of /c, or null: it adds the run's
/// comment to a copy's comments, so it needs a comment and keeps them.
/// (That it goes with /c only is its row's.)
const char* append_misuse(const RunSettings& settings, const RunNames& names) {
  if (!settings.append) return nullptr;
  if (!settings.set_from.empty()) {
    return "--set-from gives each file the comments its record names; "
           "--append goes with --comment or a text file";
  }
  if (settings.strip != MetadataStrip::kNone) {
    return "--append keeps the comments and --strip leaves them out; use "
           "one or the other";
  }
  if (!settings.comment_given && names.text_file.empty()) {
    return "--append needs the comment to add: --comment TEXT or a text "
           "file";
  }
  return nullptr;
}

/// Why the "-" names and the options that name or replace files cannot
/// work together on this line, or null.
const char* stream_misuse(const RunSettings& settings, const RunNames& names) {
  const bool text_from_stdin = names.text_file.view() == kStandardStream;
  if (settings.comment_given && !names.text_file.empty()) {
    return "--comment gives the comment; a text file named as well is one "
           "too many";
  }
  if (settings.stdin_source && text_from_stdin) {
    return "standard input (-) can feed the source or the text file, not "
           "both";
  }
  if (settings.in_place && settings.stdin_source) {
    return "--in-place replaces files; standard input (-) is none";
  }
  if (settings.stdout_dest && settings.command == Command::kCreate &&
      settings.source_has_wildcards) {
    return "standard output (-) takes the copy of one GIF, not of a pattern";
  }
  if (settings.print0 && !prints_names_for_scripts(settings)) {
    return "--print0 ends the names that -q /f and -q /i print; it goes with "
           "those only";
  }
  return nullptr;
}

/// Whether name may be one the shell made of a pattern: a file that is
/// there, or a GIF's name.
bool may_come_from_pattern(Disk& disk, std::string_view name) {
  constexpr std::string_view kGif = ".gif";
  return disk.entry_kind(name) == EntryKind::kRegular ||
         (name.size() > kGif.size() &&
          equal_ignoring_case(name.substr(name.size() - kGif.size()), kGif));
}

bool searches(Command command) {
  return command == Command::kFind || command == Command::kInfo;
}

/// Whether the extra names of a find or info line are the rest of a search
/// string the shell split at its blanks: the sources are no names the shell
/// made (a pattern it left alone, standard input, a list), or none of the
/// words from the search string on is a name an expanded pattern gives.
bool splits_search_string(const LineParts& parts,
                          const std::vector<std::string_view>& names) {
  if (!searches(parts.settings.command)) return false;
  if (takes_sources_from_list(parts.settings) || names[0] == kStandardStream ||
      names[0].find_first_of("*?") != std::string_view::npos) {
    return true;
  }
  const std::size_t search_at = names_on_line(parts.settings) - 1;
  return std::none_of(names.begin() + static_cast<std::ptrdiff_t>(search_at),
                      names.end(), [&](std::string_view name) {
                        return may_come_from_pattern(parts.disk, name);
                      });
}

/// The search string as one word for the shell: the words it was split
/// into, between single quotes (double ones when it holds a single quote).
std::string quoted_search_string(const RunSettings& settings,
                                 const std::vector<std::string_view>& names) {
  std::string words;
  for (std::size_t i = names_on_line(settings) - 1; i < names.size(); ++i) {
    if (!words.empty()) words += ' ';
    words.append(names[i]);
  }
  const char quote = words.find('\'') == std::string::npos ? '\'' : '"';
  return quote + words + quote;
}

}  // namespace

std::size_t names_on_line(const RunSettings& settings) {
  const std::size_t read = names_read_by(settings.command, settings.in_place);
  return takes_sources_from_list(settings) ? read - 1 : read;
}

bool names_sources(const RunSettings& settings, const CommandLine& line) {
  return takes_sources_from_list(settings) ||
         (!line.names.empty() && !line.names[0].empty());
}

bool refuse_stream_misuse(const LineParts& parts, const GivenOptions& given) {
  const RunSettings& settings = parts.settings;
  std::string why = command_misuse(given, settings.command);
  if (why.empty()) {
    const char* found = append_misuse(settings, parts.names);
    if (!found) found = stream_misuse(settings, parts.names);
    if (!found) return false;
    why = found;
  }
  if (!settings.help) parts.con.eprintf("picnote: %s\n", why.c_str());
  return true;
}

void refuse_extra_names(const LineParts& parts,
                        const std::vector<std::string_view>& names) {
  const RunSettings& settings = parts.settings;
  const std::size_t limit = names_on_line(settings);
  std::string extra;
  for (std::size_t i = limit; i < names.size(); ++i) {
    extra.append(" \"").append(names[i]).append("\"");
  }
  if (splits_search_string(parts, names)) {
    parts.con.eprintf(
        "picnote: too many names for %s (it reads %zu):%s; quote a search "
        "string of several words (%s) so that the shell passes it as one "
        "name\n",
        switch_text_of(settings.command), limit, extra.c_str(),
        quoted_search_string(settings, names).c_str());
    return;
  }
  parts.con.eprintf(
      "picnote: too many names for %s (it reads %zu):%s; quote wildcard "
      "patterns ('*.gif') so that the shell does not expand them\n",
      switch_text_of(settings.command), limit, extra.c_str());
}

bool refuse_expanded_search_string(const LineParts& parts,
                                   std::span<const std::string_view> names) {
  const Command command = parts.settings.command;
  if (!searches(command)) return false;
  if (names.size() != 2 || names[0] == kStandardStream) return false;
  if (names[0].find_first_of("*?") != std::string_view::npos) return false;
  if (parts.disk.entry_kind(names[0]) != EntryKind::kRegular) return false;
  if (!names_gif_file(parts.disk, names[1])) return false;
  const int size = static_cast<int>(names[1].size());
  parts.con.eprintf(
      "picnote: the search string of %s, \"%.*s\", is a GIF file, as when "
      "the shell expands a pattern into names; quote wildcard patterns "
      "('*.gif') so that the shell does not expand them\n",
      switch_text_of(command), size, names[1].data());
  return true;
}

void print_command_usage(Console& con, const RunSettings& settings) {
  const char* names = "sourcefile [destfile] [textfile]";
  switch (settings.command) {
    case Command::kCreate:
      if (settings.in_place) names = "--in-place sourcefile [textfile]";
      break;
    case Command::kExtract:
      names = "sourcefile [destfile]";
      break;
    case Command::kDisplay:
      names = "sourcefile";
      break;
    case Command::kFind:
      names = "sourcefile searchstring";
      break;
    default:
      names = "sourcefile [searchstring]";
      break;
  }
  con.eprintf("Usage: picnote %s %s\n", switch_text_of(settings.command),
              names);
}

bool refuse_missing_destination(const LineParts& parts,
                                const CommandLine& line) {
  const RunSettings& settings = parts.settings;
  if (settings.command != Command::kCreate || settings.in_place ||
      settings.json) {
    return false;
  }
  if (!parts.names.dest_file.empty() || !names_sources(settings, line)) {
    return false;
  }
  parts.con.eprintf(
      "picnote: no destination was named for the copy; name one after the "
      "source (- for standard output), or use --in-place to replace the "
      "source itself\n");
  return true;
}

bool refuse_nameless_destination(const LineParts& parts) {
  const RunSettings& settings = parts.settings;
  const RunNames& names = parts.names;
  if (!settings.stdin_source || settings.stdout_dest) return false;
  if (settings.command != Command::kCreate &&
      settings.command != Command::kExtract) {
    return false;
  }
  const bool wildcards =
      (std::string(names.dfile.view()) + std::string(names.dext.view()))
          .find_first_of("*?") != std::string::npos;
  if (!wildcards &&
      !(settings.command == Command::kExtract && names.dfile.empty())) {
    return false;
  }
  parts.con.eprintf(
      "picnote: a source read from standard input has no name for the "
      "destination to take; name the destination in full, or - for "
      "standard output\n");
  return true;
}
