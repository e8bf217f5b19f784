#include "run/name_slots.h"

#include <string>

#include "base/ascii_case.h"
#include "commands/command_messages.h"
#include "console/console.h"
#include "platform/disk.h"
#include "platform/name_split.h"
#include "platform/typed_names.h"
#include "run/listed_files.h"

namespace {

/// Whether a name fits a slot, with room for what the slot may append.
bool name_fits(std::string_view name, std::size_t appended) {
  return name.size() + appended <= kPathMax &&
         final_component_length(name) + appended <= kNameMax;
}

bool fill_source(const LineParts& parts, std::string_view name) {
  RunSettings& settings = parts.settings;
  RunNames& names = parts.names;
  if (name == kStandardStream) {
    settings.stdin_source = true;
    names.source_file.assign(name);
    return true;
  }
  if (!name_fits(name, 0)) {
    refuse_long_name(parts.con, name);
    return false;
  }
  names.source_file.assign(name);
  const SplitName split = split_name(names.source_file.view());
  names.source_parts().keep(split);
  settings.source_has_wildcards = split.has_wildcards;
  settings.source_has_extension = !split.extension.empty();
  if (settings.source_has_extension) return true;
  if (!name_fits(name, kDefaultExtension.size())) {
    names.source_file.clear();
    refuse_long_name(parts.con, name);
    return false;
  }
  names.source_file.append(kDefaultExtension);
  return true;
}

/// Puts name into slot and its parts into their fields; false (the name
/// refused) when it is too long for them.
bool fill_slot(Console& con, PathText& slot, const NamePartFields& fields,
               std::string_view name) {
  if (!name_fits(name, 0)) {
    refuse_long_name(con, name);
    return false;
  }
  slot.assign(name);
  fields.keep(split_name(slot.view()));
  return true;
}

void to_capitals(PathText& text) {
  text.assign(ascii_capitals(text.view()));
}

}  // namespace

void refuse_long_name(Console& con, std::string_view name) {
  con.eprintf("Name too long: %.*s\n", static_cast<int>(name.size()),
              name.data());
}

bool take_name(const LineParts& parts, std::string_view typed) {
  const RunSettings& settings = parts.settings;
  RunNames& names = parts.names;
  if (names.source_file.empty() && !takes_sources_from_list(settings)) {
    return fill_source(parts, typed_name_on_disk(parts.disk, typed));
  }
  const bool searches =
      settings.command == Command::kFind || settings.command == Command::kInfo;
  if (searches && names.dest_file.empty() && !settings.in_place) {
    return fill_slot(parts.con, names.dest_file, names.dest_parts(), typed);
  }
  const std::string name = typed_name_on_disk(parts.disk, typed);
  if (names.dest_file.empty() && !settings.in_place) {
    if (name == kStandardStream) parts.settings.stdout_dest = true;
    return fill_slot(parts.con, names.dest_file, names.dest_parts(), name);
  }
  return fill_slot(parts.con, names.text_file, names.text_parts(), name);
}

std::size_t names_read_by(Command command, bool in_place) {
  switch (command) {
    case Command::kCreate:
      return in_place ? 2 : 3;
    case Command::kDisplay:
      return 1;
    default:
      return 2;
  }
}

void name_standard_streams(const LineParts& parts) {
  RunNames& names = parts.names;
  if (parts.settings.stdin_source) {
    fill_slot(parts.con, names.source_file, names.source_parts(), "(stdin)");
  }
  if (parts.settings.stdout_dest) {
    fill_slot(parts.con, names.dest_file, names.dest_parts(),
              kStandardOutputName);
  }
}

void take_search_string(RunNames& names) {
  names.search_text.assign(names.dest_file.view());
  names.dest_file.clear();
  to_capitals(names.search_text);
}

bool settle_directory_destination(const LineParts& parts) {
  const Command command = parts.settings.command;
  RunNames& names = parts.names;
  if (command != Command::kCreate && command != Command::kExtract) return true;
  if (names.dest_file.empty() || parts.settings.stdout_dest) return true;
  std::string name(names.dest_file.view());
  if (name.back() != '/') {
    if (parts.disk.entry_kind(name) != EntryKind::kDirectory) return true;
    name += '/';
  }
  if (command == Command::kCreate) name += "*.*";
  return fill_slot(parts.con, names.dest_file, names.dest_parts(), name);
}
