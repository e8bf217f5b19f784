#include "run/command_line.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "gif/file_problems.h"
#include "run/line_refusals.h"
#include "run/listed_files.h"
#include "run/name_slots.h"
#include "run/set_from_records.h"

namespace {

/// Applies an option to the settings; false (after a message) when no row
/// has its name, its value is missing or not wanted, or its row's check
/// refuses the value.
bool apply_option(const LineParts& parts, const LongWord& word) {
  const int size = static_cast<int>(word.text.size());
  const OptionRow* row = word.option;
  if (!row || (word.has_value && row->value == OptionValue::kNone)) {
    parts.con.eprintf("picnote: unknown option %.*s\n", size, word.text.data());
    return false;
  }
  if (row->value == OptionValue::kRequired && !word.has_value) {
    parts.con.eprintf("picnote: %.*s needs a value: %.*s %.*s\n", size,
                      word.text.data(), size, word.text.data(),
                      static_cast<int>(row->value_name.size()),
                      row->value_name.data());
    return false;
  }
  if (row->check && !row->check(parts.con, word)) return false;
  row->apply(parts.settings, word.value);
  return true;
}

void apply_switch(RunSettings& settings, const Switch& sw) {
  if (sw.command) {
    settings.command = *sw.command;
  } else {
    settings.help = true;
  }
}

/// Applies every option and switch of the line, then settles what the
/// options left (the last one given counts); false when one was refused.
/// given gets the rows applied.
bool apply_line(const LineParts& parts, const CommandLine& line,
                GivenOptions& given) {
  bool taken = true;
  for (const LongWord& word : line.options) {
    if (!apply_option(parts, word)) {
      taken = false;
    } else if (std::ranges::find(given, word.option) == given.end()) {
      given.push_back(word.option);
    }
  }
  for (const Switch* sw : line.switches) apply_switch(parts.settings, *sw);
  // The records' files are replaced in place.
  if (takes_records(parts.settings) &&
      parts.settings.command == Command::kCreate) {
    parts.settings.in_place = true;
  }
  for (const OptionRow& row : option_rows()) {
    if (row.settle && !row.settle(parts.settings, parts.con)) taken = false;
  }
  return taken;
}

/// How the names of a line were taken.
enum class NamesTaken : std::uint8_t {
  kAll,
  /// Some were refused, with a message each; the rest of the line is still
  /// taken, for its messages.
  kSomeRefused,
  /// The search string names a GIF file, as when the shell expands a
  /// pattern: nothing more of the line is taken.
  kSearchStringIsAFile,
};

/// Puts the names into their slots, as many as the command reads (which is
/// known only at the end: the last command switch counts), refusing those
/// beyond. A line whose options were refused (options_taken false) is not
/// looked at for a search string that names a file.
NamesTaken take_names(const LineParts& parts,
                      const std::vector<std::string_view>& typed,
                      bool options_taken) {
  NamesTaken taken = NamesTaken::kAll;
  std::span<const std::string_view> names(typed);
  const std::size_t limit = names_on_line(parts.settings);
  if (names.size() > limit) {
    if (!parts.settings.help) refuse_extra_names(parts, typed);
    taken = NamesTaken::kSomeRefused;
    names = names.first(limit);
  }
  if (!parts.settings.help && options_taken && taken == NamesTaken::kAll &&
      refuse_expanded_search_string(parts, names)) {
    return NamesTaken::kSearchStringIsAFile;
  }
  for (std::string_view name : names) {
    if (!take_name(parts, name)) taken = NamesTaken::kSomeRefused;
  }
  return taken;
}

}  // namespace

bool check_args(LineParts parts, const CommandLine& line) {
  GivenOptions given;
  bool taken = apply_line(parts, line, given);
  const NamesTaken names = take_names(parts, line.names, taken);
  if (names == NamesTaken::kSearchStringIsAFile) return false;
  if (names == NamesTaken::kSomeRefused) taken = false;
  RunSettings& settings = parts.settings;
  if (refuse_stream_misuse(parts, given)) taken = false;
  if (const char* why = list_misuse(settings, parts.names)) {
    if (!settings.help) parts.con.eprintf("picnote: %s\n", why);
    taken = false;
  }
  // A line that names no source does nothing, which is no success: the
  // frame runs as the line asks, and the run ends with status 2. A list of
  // files names the sources instead.
  if (taken && !settings.help && !line.bare && !names_sources(settings, line)) {
    print_command_usage(parts.con, settings);
    parts.outcome.mark_warned();
  }
  name_standard_streams(parts);
  // The switch may come after the search string, so this waits for the
  // whole line.
  if (settings.command == Command::kFind ||
      settings.command == Command::kInfo) {
    take_search_string(parts.names);
  }
  return taken;
}

bool check_args(LineParts parts, int argc, const char* const* argv) {
  return check_args(parts, read_command_line(argc, argv));
}

bool writes_data_to_standard_output(const CommandLine& line) {
  Command command = Command::kCreate;
  bool help = false;
  for (const Switch* sw : line.switches) {
    if (sw->command)
      command = *sw->command;
    else
      help = true;
  }
  bool in_place = false;
  bool dry_run = false;
  // With a list of sources the destination is the line's first name.
  std::size_t destination = 1;
  for (const LongWord& word : line.options) {
    if (!word.option) continue;
    const std::string_view name = word.option->long_name;
    if (name == "--help") help = true;
    if (name == "--in-place" || name == "--set-from") in_place = true;
    if (name == "--files-from") destination = 0;
    // A dry run writes no copy: its lines are what standard output holds.
    if (name == "--dry-run") dry_run = true;
  }
  return !help && !in_place && !dry_run &&
         (command == Command::kCreate || command == Command::kExtract) &&
         line.names.size() > destination &&
         line.names[destination] == kStandardStream;
}
