#include "run/driver.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_case.h"
#include "base/program_exit.h"
#include "commands/command_messages.h"
#include "commands/create.h"
#include "comments/insertion.h"
#include "comments/unicode_capitals.h"
#include "console/console.h"
#include "console/quiet_console.h"
#include "console/routed_console.h"
#include "gif/gif_signature.h"
#include "platform/disk.h"
#include "platform/name_split.h"
#include "platform/typed_names.h"
#include "run/disk_problems.h"
#include "run/file_loop.h"
#include "run/listed_files.h"
#include "run/run_state.h"
#include "run/set_from_records.h"

namespace {

constexpr const char kVersion[] = "PICNOTE V1.0";

}  // namespace

/// A command switch, in its slash and its dash form.
struct Switch {
  const char* text;
  const char* dash_text;
  /// Empty for the help switches.
  std::optional<Command> command;
};

namespace {

/// The switches in the order they are compared.
constexpr Switch kSwitches[] = {
    {"/c", "-c", Command::kCreate},
    {"/e", "-e", Command::kExtract},
    {"/d", "-d", Command::kDisplay},
    {"/f", "-f", Command::kFind},
    {"/h", "-h", {}},
    {"/?", "-?", {}},
    {"/i", "-i", Command::kInfo},
};

/// The value of --strip that strips the colour profile too.
constexpr std::string_view kStripAll = "all";

}  // namespace

/// A long option: "--name", anywhere on the line; one that takes a value
/// has it after "=" or as the next argument. Each is one row of the table
/// below; an argument that begins with "--" and is in no row is refused.
struct LongOption {
  std::string_view name;
  bool takes_value;
  void (*apply)(RunState& rs, std::string_view value);
  /// The value comes only after "=": without one the option stands alone
  /// and the next argument is no value of it.
  bool value_after_equals_only = false;
};

namespace {

constexpr LongOption kLongOptions[] = {
    {"--help", false,
     [](RunState& rs, std::string_view) {
       rs.help = true;
       rs.help_notes = true;
     }},
    {"--json", false, [](RunState& rs, std::string_view) { rs.json = true; }},
    {"--overwrite", false,
     [](RunState& rs, std::string_view) { rs.overwrite = true; }},
    {"--in-place", false,
     [](RunState& rs, std::string_view) { rs.in_place = true; }},
    {"--append", false,
     [](RunState& rs, std::string_view) { rs.append = true; }},
    {"--dry-run", false,
     [](RunState& rs, std::string_view) { rs.dry_run = true; }},
    {"--xmp", true,
     [](RunState& rs, std::string_view value) { rs.xmp_file.assign(value); }},
    {"--comment", true,
     [](RunState& rs, std::string_view value) {
       rs.comment_given = true;
       rs.comment_text.assign(value);
     }},
    {"--recursive", false,
     [](RunState& rs, std::string_view) { rs.recursive = true; }},
    {"--follow", false,
     [](RunState& rs, std::string_view) { rs.follow_links = true; }},
    {"--print0", false,
     [](RunState& rs, std::string_view) { rs.print0 = true; }},
    {"--quiet", false, [](RunState& rs, std::string_view) { rs.quiet = true; }},
    {"--files-from", true,
     [](RunState& rs, std::string_view value) { rs.files_from.assign(value); }},
    {"--set-from", true,
     [](RunState& rs, std::string_view value) { rs.set_from.assign(value); }},
    {"--null", false,
     [](RunState& rs, std::string_view) { rs.list_null = true; }},
    {"--sync", false, [](RunState& rs, std::string_view) { rs.sync = true; }},
    {"--preserve", false,
     [](RunState& rs, std::string_view) { rs.preserve = true; }},
    {"--progress", false,
     [](RunState& rs, std::string_view) { rs.progress = true; }},
    {"--charset", true,
     [](RunState& rs, std::string_view value) {
       rs.charset_given = true;
       rs.charset_name.assign(value);
     }},
    {"--search-in", true,
     [](RunState& rs, std::string_view value) {
       rs.search_in_given = true;
       rs.search_in_list.assign(value);
     }},
    {"--jobs", true,
     [](RunState& rs, std::string_view value) {
       rs.jobs_given = true;
       std::from_chars(value.data(), value.data() + value.size(), rs.jobs);
     }},
    {"--strip", true,
     [](RunState& rs, std::string_view value) {
       rs.strip =
           value == kStripAll ? MetadataStrip::kAll : MetadataStrip::kMetadata;
     },
     true},
    // Answered by run_program before the run, from the same reading.
    {"--version", false, [](RunState&, std::string_view) {}},
};

/// The one-letter forms of long options.
struct ShortOption {
  std::string_view text;
  std::string_view long_name;
};

constexpr ShortOption kShortOptions[] = {
    // One row a line, which clang-format would pack.
    // clang-format off
    {"-j", "--jobs"},
    {"-r", "--recursive"},
    {"-L", "--follow"},
    {"-q", "--quiet"},
    {"-0", "--null"},
    {"-p", "--preserve"},
    {"-n", "--dry-run"},
    // clang-format on
};

bool is_long_option(std::string_view arg) {
  return arg.size() > 2 && arg.starts_with("--");
}

const LongOption* find_long_option(std::string_view name) {
  for (const LongOption& option : kLongOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

/// Reads the long option at argv[i], moving i past a value taken from the
/// next argument.
LongWord read_long_option(int argc, const char* const* argv, int& i) {
  std::string_view arg = argv[i];
  const std::size_t equals = arg.find('=');
  LongWord word{arg, find_long_option(arg.substr(0, equals)), {}, false};
  if (equals != std::string_view::npos) {
    word.value = arg.substr(equals + 1);
    word.has_value = true;
  } else if (word.option && word.option->takes_value &&
             !word.option->value_after_equals_only && i + 1 < argc) {
    word.value = argv[++i];
    word.has_value = true;
  }
  return word;
}

/// The most files a run works on at once.
constexpr int kMostJobs = 256;
/// Without -j, a run that writes no screen works on this many at most.
constexpr int kDefaultMostJobs = 8;

/// Whether value is a count that -j takes: digits, 0 to kMostJobs.
bool is_job_count(std::string_view value) {
  int count = -1;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, count);
  return error == std::errc() && stop == end && count >= 0 &&
         count <= kMostJobs;
}

/// The option as the line names it, without a value joined on: "-j" for
/// -j8, "--jobs" for --jobs=8 (short options are a dash and a letter).
std::string_view option_as_typed(std::string_view text) {
  if (text.starts_with("--")) return text.substr(0, text.find('='));
  return text.substr(0, 2);
}

/// Applies a long option; false (after a message) when there is none of that
/// name or its value is missing or not wanted.
bool apply_long_option(RunState& rs, const LongWord& word) {
  const int size = static_cast<int>(word.text.size());
  if (!word.option || (word.has_value && !word.option->takes_value)) {
    rs.con.eprintf("picnote: unknown option %.*s\n", size, word.text.data());
    return false;
  }
  const bool names_a_file = word.option->name == "--files-from" ||
                            word.option->name == "--xmp" ||
                            word.option->name == "--set-from";
  if (word.option->takes_value && !word.has_value &&
      !word.option->value_after_equals_only) {
    rs.con.eprintf("picnote: %.*s needs a value: %.*s %s\n", size,
                   word.text.data(), size, word.text.data(),
                   names_a_file                         ? "FILE"
                   : word.option->name == "--charset"   ? "NAME"
                   : word.option->name == "--jobs"      ? "N"
                   : word.option->name == "--search-in" ? "LIST"
                                                        : "TEXT");
    return false;
  }
  if (word.option->name == "--xmp" && word.value.empty()) {
    rs.con.eprintf("picnote: --xmp needs the name of an XMP document\n");
    return false;
  }
  if (names_a_file && word.value.empty()) {
    rs.con.eprintf(
        "picnote: %s needs the name of a list of %s (- for "
        "standard input)\n",
        std::string(word.option->name).c_str(),
        word.option->name == "--set-from" ? "records" : "files");
    return false;
  }
  // An empty comment extension makes giflib's readers refuse the whole file;
  // a run without a text file drops the comments instead.
  if (word.option->name == "--comment" && word.value.empty()) {
    rs.con.eprintf(
        "picnote: --comment needs a text that is not empty; without a text "
        "file and without --comment, /c drops the comments\n");
    return false;
  }
  if (word.option->name == "--jobs" && !is_job_count(word.value)) {
    const std::string_view name = option_as_typed(word.text);
    rs.con.eprintf(
        "picnote: %.*s takes the number of files to work on at once, from 0 "
        "(one a core) to %d: %.*s\n",
        static_cast<int>(name.size()), name.data(), kMostJobs,
        static_cast<int>(word.value.size()), word.value.data());
    return false;
  }
  if (word.option->name == "--strip" && word.has_value &&
      word.value != kStripAll) {
    rs.con.eprintf(
        "picnote: --strip takes no value, or =all to strip the colour "
        "profile too: %.*s\n",
        size, word.text.data());
    return false;
  }
  word.option->apply(rs, word.value);
  return true;
}

/// The character set --charset names; false (after a line that lists the
/// names taken) when it names none.
bool settle_charset(RunState& rs) {
  if (!rs.charset_given) return true;
  if (const std::optional<Charset> charset = charset_named(rs.charset_name)) {
    rs.charset = *charset;
    return true;
  }
  rs.con.eprintf(
      "picnote: unknown character set \"%s\"; --charset takes %.*s\n",
      rs.charset_name.c_str(), static_cast<int>(kCharsetNames.size()),
      kCharsetNames.data());
  return false;
}

/// The places a --search-in list names; false (after a line that lists the
/// names taken) when a part names none.
bool settle_search_in(RunState& rs) {
  if (!rs.search_in_given) return true;
  if (const std::optional<SearchPlaces> places =
          search_places_named(rs.search_in_list)) {
    rs.search_in = *places;
    return true;
  }
  rs.con.eprintf(
      "picnote: --search-in takes %.*s, or a list of them with commas: %s\n",
      static_cast<int>(kSearchPlaceNames.size()), kSearchPlaceNames.data(),
      rs.search_in_list.c_str());
  return false;
}

/// The short option arg is: the letter alone, or, for one that takes a
/// value, the letter with its value joined on (-j8).
const ShortOption* find_short_option(std::string_view arg) {
  for (const ShortOption& option : kShortOptions) {
    if (arg == option.text) return &option;
    const LongOption* long_option = find_long_option(option.long_name);
    if (long_option->takes_value && arg.size() > option.text.size() &&
        arg.starts_with(option.text)) {
      return &option;
    }
  }
  return nullptr;
}

/// Reads the short option at argv[i] as its long form, moving i past a value
/// taken from the next argument.
LongWord read_short_option(const ShortOption& short_option, int argc,
                           const char* const* argv, int& i) {
  std::string_view arg = argv[i];
  const LongOption* option = find_long_option(short_option.long_name);
  LongWord word{arg, option, {}, false};
  if (!option->takes_value) return word;
  if (arg.size() > short_option.text.size()) {
    word.value = arg.substr(short_option.text.size());
    word.has_value = true;
  } else if (i + 1 < argc) {
    word.value = argv[++i];
    word.has_value = true;
  }
  return word;
}

/// The switch that arg is, or null.
const Switch* find_switch(std::string_view arg) {
  for (const Switch& sw : kSwitches) {
    if (equal_ignoring_case(arg, sw.text) ||
        equal_ignoring_case(arg, sw.dash_text)) {
      return &sw;
    }
  }
  return nullptr;
}

void apply_switch(RunState& rs, const Switch& sw) {
  if (sw.command) {
    rs.command = *sw.command;
  } else {
    rs.help = true;
  }
}

/// Ends the options: every argument after it is a name, as in other tools.
constexpr std::string_view kEndOfOptions = "--";

/// A word that begins with "-" and is none of the switches, options and
/// names above: refused as an unknown option, so that a mistyped option
/// (-v) is not taken for a file. "-" alone is a name.
bool is_unknown_dash_word(std::string_view arg) {
  return arg.size() > 1 && arg.starts_with('-');
}

CommandLine split_line(int argc, const char* const* argv) {
  CommandLine words;
  words.bare = argc <= 1;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_ended) {
      if (!arg.empty() || words.names.empty()) words.names.push_back(arg);
    } else if (arg == kEndOfOptions) {
      options_ended = true;
    } else if (is_long_option(arg)) {
      words.options.push_back(read_long_option(argc, argv, i));
    } else if (const ShortOption* short_option = find_short_option(arg)) {
      words.options.push_back(read_short_option(*short_option, argc, argv, i));
    } else if (const Switch* sw = find_switch(arg)) {
      words.switches.push_back(sw);
    } else if (is_unknown_dash_word(arg)) {
      words.options.push_back({arg, nullptr, {}, false});
    } else if (!arg.empty() || words.names.empty()) {
      // An empty name after the source leaves its slot free for the next.
      words.names.push_back(arg);
    }
  }
  return words;
}

/// The name that stands for standard input or output.
constexpr std::string_view kStandardStream = "-";

void to_capitals(PathText& text) {
  std::string upper(text.view());
  for (char& c : upper) c = ascii_upper(c);
  text.assign(upper);
}

/// Whether a name fits a slot, with room for what the slot may append.
bool name_fits(std::string_view name, std::size_t appended) {
  return name.size() + appended <= kPathMax &&
         final_component_length(name) + appended <= kNameMax;
}

bool fill_source(RunState& rs, std::string_view name) {
  if (name == kStandardStream) {
    rs.stdin_source = true;
    rs.source_file.assign(name);
    return true;
  }
  if (!name_fits(name, 0)) {
    rs.refuse_long_name(name);
    return false;
  }
  rs.source_file.assign(name);
  const SplitName parts = split_name(rs.source_file.view());
  rs.source_parts().keep(parts);
  rs.source_has_wildcards = parts.has_wildcards;
  rs.source_has_extension = !parts.extension.empty();
  if (rs.source_has_extension) return true;
  if (!name_fits(name, kDefaultExtension.size())) {
    rs.source_file.clear();
    rs.refuse_long_name(name);
    return false;
  }
  rs.source_file.append(kDefaultExtension);
  return true;
}

/// Puts name into slot and its parts into their fields; false (the name
/// refused) when it is too long for them.
bool fill_slot(RunState& rs, PathText& slot, const NamePartFields& parts,
               std::string_view name) {
  if (!name_fits(name, 0)) {
    rs.refuse_long_name(name);
    return false;
  }
  slot.assign(name);
  parts.keep(split_name(slot.view()));
  return true;
}

/// Puts a name into the first free slot, as the file system is to see it
/// (the search string of find and info as typed); in place there is no
/// destination.
bool take_name(RunState& rs, std::string_view typed) {
  if (rs.source_file.empty() && !takes_sources_from_list(rs)) {
    return fill_source(rs, typed_name_on_disk(rs.disk, typed));
  }
  const bool searches =
      rs.command == Command::kFind || rs.command == Command::kInfo;
  if (searches && rs.dest_file.empty() && !rs.in_place) {
    return fill_slot(rs, rs.dest_file, rs.dest_parts(), typed);
  }
  const std::string name = typed_name_on_disk(rs.disk, typed);
  if (rs.dest_file.empty() && !rs.in_place) {
    if (name == kStandardStream) rs.stdout_dest = true;
    return fill_slot(rs, rs.dest_file, rs.dest_parts(), name);
  }
  return fill_slot(rs, rs.text_file, rs.text_parts(), name);
}

/// How many names each command reads: source, then destination or search
/// string, then (create only) the text file.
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

const char* switch_of(Command command) {
  for (const Switch& sw : kSwitches) {
    if (sw.command == command) return sw.text;
  }
  return "";
}

/// Whether the run prints the names of files for a script: a quiet find
/// or info listing, not its JSON records.
bool prints_names_for_scripts(const RunState& rs) {
  return rs.quiet && !rs.json &&
         (rs.command == Command::kFind || rs.command == Command::kInfo);
}

/// Why --append cannot work on this line, or null: it adds the run's
/// comment to a copy's comments, so it needs a comment and keeps them.
const char* append_misuse(const RunState& rs) {
  if (!rs.append) return nullptr;
  if (rs.command != Command::kCreate) return "--append goes with /c only";
  if (!rs.set_from.empty()) {
    return "--set-from gives each file the comments its record names; "
           "--append goes with --comment or a text file";
  }
  if (rs.strip != MetadataStrip::kNone) {
    return "--append keeps the comments and --strip leaves them out; use "
           "one or the other";
  }
  if (!rs.comment_given && rs.text_file.empty()) {
    return "--append needs the comment to add: --comment TEXT or a text "
           "file";
  }
  return nullptr;
}

/// Combinations of options and "-" names that cannot work are refused with
/// a line that says why; true when refused.
bool refuse_stream_misuse(RunState& rs) {
  const bool text_from_stdin = rs.text_file.view() == kStandardStream;
  const char* why = nullptr;
  if ((rs.in_place || rs.comment_given) && rs.command != Command::kCreate) {
    why = "--in-place and --comment go with /c only";
  } else if (rs.strip != MetadataStrip::kNone &&
             rs.command != Command::kCreate) {
    why = "--strip goes with /c only";
  } else if (rs.search_in_given && rs.command != Command::kFind) {
    why = "--search-in goes with /f only";
  } else if (rs.dry_run && rs.command != Command::kCreate) {
    why = "--dry-run goes with /c only";
  } else if (!rs.xmp_file.empty() && rs.command != Command::kCreate) {
    why = "--xmp goes with /c only";
  } else if (const char* append_why = append_misuse(rs)) {
    why = append_why;
  } else if (rs.comment_given && !rs.text_file.empty()) {
    why =
        "--comment gives the comment; a text file named as well is one "
        "too many";
  } else if (rs.stdin_source && text_from_stdin) {
    why = "standard input (-) can feed the source or the text file, not both";
  } else if (rs.in_place && rs.stdin_source) {
    why = "--in-place replaces files; standard input (-) is none";
  } else if (rs.stdout_dest && rs.command == Command::kCreate &&
             rs.source_has_wildcards) {
    why = "standard output (-) takes the copy of one GIF, not of a pattern";
  } else if (rs.print0 && !prints_names_for_scripts(rs)) {
    why =
        "--print0 ends the names that -q /f and -q /i print; it goes with "
        "those only";
  }
  if (!why) return false;
  if (!rs.help) rs.con.eprintf("picnote: %s\n", why);
  return true;
}

/// The names the messages show for standard input and output.
void name_standard_streams(RunState& rs) {
  if (rs.stdin_source) {
    fill_slot(rs, rs.source_file, rs.source_parts(), "(stdin)");
  }
  if (rs.stdout_dest) {
    fill_slot(rs, rs.dest_file, rs.dest_parts(), kStandardOutputName);
  }
}

/// A source read from standard input has no name for a destination's
/// wildcards (or for the extract command's text file named after it) to
/// take; true, after the message, when the destination needs one.
bool refuse_nameless_destination(RunState& rs) {
  if (!rs.stdin_source || rs.stdout_dest) return false;
  if (rs.command != Command::kCreate && rs.command != Command::kExtract)
    return false;
  const bool wildcards =
      (std::string(rs.dfile.view()) + std::string(rs.dext.view()))
          .find_first_of("*?") != std::string::npos;
  if (!wildcards && !(rs.command == Command::kExtract && rs.dfile.empty())) {
    return false;
  }
  rs.con.eprintf(
      "picnote: a source read from standard input has no name for the "
      "destination to take; name the destination in full, or - for "
      "standard output\n");
  return true;
}

/// How many names this line's command reads from the line: the source is
/// not among them when a list names the sources.
std::size_t names_on_line(const RunState& rs) {
  const std::size_t read = names_read_by(rs.command, rs.in_place);
  return takes_sources_from_list(rs) ? read - 1 : read;
}

/// Whether name may be one the shell made of a pattern: a file that is
/// there, or a GIF's name.
bool may_come_from_pattern(RunState& rs, std::string_view name) {
  constexpr std::string_view kGif = ".gif";
  return rs.disk.entry_kind(name) == EntryKind::kRegular ||
         (name.size() > kGif.size() &&
          equal_ignoring_case(name.substr(name.size() - kGif.size()), kGif));
}

/// Whether the extra names of a find or info line are the rest of a search
/// string the shell split at its blanks: the sources are no names the shell
/// made (a pattern it left alone, standard input, a list), or none of the
/// words from the search string on is a name an expanded pattern gives.
bool splits_search_string(RunState& rs,
                          const std::vector<std::string_view>& names) {
  if (rs.command != Command::kFind && rs.command != Command::kInfo)
    return false;
  if (takes_sources_from_list(rs) || names[0] == kStandardStream ||
      names[0].find_first_of("*?") != std::string_view::npos) {
    return true;
  }
  const std::size_t search_at = names_on_line(rs) - 1;
  return std::none_of(
      names.begin() + static_cast<std::ptrdiff_t>(search_at), names.end(),
      [&](std::string_view name) { return may_come_from_pattern(rs, name); });
}

/// The search string as one word for the shell: the words it was split
/// into, between single quotes (double ones when it holds a single quote).
std::string quoted_search_string(const RunState& rs,
                                 const std::vector<std::string_view>& names) {
  std::string words;
  for (std::size_t i = names_on_line(rs) - 1; i < names.size(); ++i) {
    if (!words.empty()) words += ' ';
    words.append(names[i]);
  }
  const char quote = words.find('\'') == std::string::npos ? '\'' : '"';
  return quote + words + quote;
}

/// Names beyond what the command reads mostly come from a wildcard that the
/// shell expanded; taking them as destinations would write over sources. On
/// a search line whose pattern the shell left alone they are the words of a
/// search string typed without quotes.
void refuse_extra_names(RunState& rs,
                        const std::vector<std::string_view>& names) {
  const std::size_t limit = names_on_line(rs);
  std::string extra;
  for (std::size_t i = limit; i < names.size(); ++i) {
    extra.append(" \"").append(names[i]).append("\"");
  }
  if (splits_search_string(rs, names)) {
    rs.con.eprintf(
        "picnote: too many names for %s (it reads %zu):%s; quote a search "
        "string of several words (%s) so that the shell passes it as one "
        "name\n",
        switch_of(rs.command), limit, extra.c_str(),
        quoted_search_string(rs, names).c_str());
    return;
  }
  rs.con.eprintf(
      "picnote: too many names for %s (it reads %zu):%s; quote wildcard "
      "patterns ('*.gif') so that the shell does not expand them\n",
      switch_of(rs.command), limit, extra.c_str());
}

/// Whether the line names the run's sources: a list of them, or a first
/// name that is not empty.
bool names_sources(const RunState& rs, const CommandLine& line) {
  return takes_sources_from_list(rs) ||
         (!line.names.empty() && !line.names[0].empty());
}

/// A copy needs a name to go to: without a destination, the create command
/// would find none for its first copy. True, after the message, when a line
/// that names its sources names none (--json is refused for /c first).
bool refuse_missing_destination(RunState& rs, const CommandLine& line) {
  if (rs.command != Command::kCreate || rs.in_place || rs.json) return false;
  if (!rs.dest_file.empty() || !names_sources(rs, line)) return false;
  rs.con.eprintf(
      "picnote: no destination was named for the copy; name one after the "
      "source (- for standard output), or use --in-place to replace the "
      "source itself\n");
  return true;
}

/// The find and info commands' search string is no file name. When the
/// source is a file named without a wildcard and the search string names a
/// GIF file, the two are what the shell made of an unquoted pattern
/// (picnote /i *.gif over two files): refused as extra names are, before
/// anything is searched; true when refused.
bool refuse_expanded_search_string(RunState& rs,
                                   const std::vector<std::string_view>& names) {
  if (rs.command != Command::kFind && rs.command != Command::kInfo)
    return false;
  if (names.size() != 2 || names[0] == kStandardStream) return false;
  if (names[0].find_first_of("*?") != std::string_view::npos) return false;
  if (rs.disk.entry_kind(names[0]) != EntryKind::kRegular) return false;
  if (!names_gif_file(rs.disk, names[1])) return false;
  const int size = static_cast<int>(names[1].size());
  rs.con.eprintf(
      "picnote: the search string of %s, \"%.*s\", is a GIF file, as when "
      "the shell expands a pattern into names; quote wildcard patterns "
      "('*.gif') so that the shell does not expand them\n",
      switch_of(rs.command), size, names[1].data());
  return true;
}

/// The usage of the command switch of a line that names no source.
void print_command_usage(RunState& rs) {
  const char* names = "sourcefile [destfile] [textfile]";
  switch (rs.command) {
    case Command::kCreate:
      if (rs.in_place) names = "--in-place sourcefile [textfile]";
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
  rs.con.eprintf("Usage: picnote %s %s\n", switch_of(rs.command), names);
}

/// A destination that is a directory, or ends with a separator, holds each
/// file under its own name: "dir/*.*" for the create command and "dir/"
/// (the source's name with ".TXT") for the extract command.
bool settle_directory_destination(RunState& rs) {
  if (rs.command != Command::kCreate && rs.command != Command::kExtract)
    return true;
  if (rs.dest_file.empty() || rs.stdout_dest) return true;
  std::string name(rs.dest_file.view());
  if (name.back() != '/') {
    if (rs.disk.entry_kind(name) != EntryKind::kDirectory) return true;
    name += '/';
  }
  if (rs.command == Command::kCreate) name += "*.*";
  return fill_slot(rs, rs.dest_file, rs.dest_parts(), name);
}

/// What --help adds after the help text: how names are taken here, and the
/// long options.
void print_help_notes(RunState& rs) {
  static constexpr const char kNotes[] =
      "Names:   A source that names a file exactly as typed is that file;\n"
      "         otherwise it is matched without regard to case (pic finds\n"
      "         pic.gif), and a name that several files match so is refused\n"
      "         as ambiguous. /c reads 3 names, /e /f /i 2 and /d 1; a line\n"
      "         with more is refused. Quote wildcard patterns ('*.gif'), or\n"
      "         the shell expands them into names. A destination that is a\n"
      "         directory, or ends with /, takes each file under its own\n"
      "         name, as dir/*.* does. A \\ typed in a name separates\n"
      "         directories as / does; a name found in a directory or\n"
      "         listed is one name, whatever bytes it holds.\n\n"
      "         --overwrite - /c and /e may write over any existing file.\n"
      "                       Without it /c replaces only a GIF reached\n"
      "                       through a wildcard or directory destination,\n"
      "                       /e only a text file ending in Ctrl-Z; any other\n"
      "                       file is kept, with a warning.\n\n"
      "         --in-place  - /c replaces each source by its copy (names:\n"
      "                       source and text file); a file whose copy is\n"
      "                       the same bytes is left untouched.\n\n"
      "         --strip, --strip=all\n"
      "                     - /c leaves out the comments, XMP and every\n"
      "                       application extension but the looping ones\n"
      "                       and the colour profile (=all: that too); the\n"
      "                       frames and their timing are copied as they\n"
      "                       stand. --comment or a text file adds the new\n"
      "                       comment.\n\n"
      "         --comment TEXT, --comment=TEXT\n"
      "                     - /c takes TEXT, byte for byte, as the comment\n"
      "                       in place of a text file.\n\n"
      "         --append    - /c adds the comment (--comment or a text\n"
      "                       file) after the file's last comment, or\n"
      "                       before its trailer; its comments stay.\n\n"
      "         -n or --dry-run - /c writes nothing; each file gets a line\n"
      "                       on standard output, as a result (-q keeps\n"
      "                       it): 'NAME: unchanged' or 'would write NAME:\n"
      "                       comments 3 -> 1, XMP removed, 1,204 bytes\n"
      "                       less'. The status is a real run's.\n\n"
      "         --xmp FILE  - /c makes the XMP document FILE (well-formed\n"
      "                       XML; its <?xpacket wrapper added when\n"
      "                       missing) the file's one XMP packet, where the\n"
      "                       old one stood or before the first image; the\n"
      "                       comments stay unless a comment or --strip is\n"
      "                       given.\n\n"
      "         -           - as the source, standard input; as the\n"
      "                       destination of /c or /e, standard output (the\n"
      "                       messages go to standard error); as the text\n"
      "                       file, standard input. Example:\n"
      "                       picnote /c - - --comment 'caption' <in.gif "
      ">out.gif\n\n"
      "         --json      - /i and /f write one JSON record per file on\n"
      "                       standard output (file, version, width, height,\n"
      "                       global_colors, images, interlaced, comments,\n"
      "                       applications, truncated; or file and error).\n\n"
      "         -r or --recursive - the source pattern is matched in its\n"
      "                       directory and every directory below it, hidden\n"
      "                       ones and links left out; copies and text files\n"
      "                       keep the path below it.\n\n"
      "         -L or --follow - a pattern's matches and the walk of -r take\n"
      "                       symbolic links for the files and directories\n"
      "                       they lead to, each visited once (loops too).\n"
      "                       Without it they leave links out; a name typed\n"
      "                       without wildcards (and without -r) or listed\n"
      "                       is followed through a link always.\n\n"
      "         -q or --quiet - no banner, progress or closing messages:\n"
      "                       only the results (found names, entries,\n"
      "                       records, comment text) on standard output;\n"
      "                       the picnote: lines stay on standard error.\n"
      "                       /f, and /i with searchstring, end with 0\n"
      "                       when found (after an error too, as grep -q\n"
      "                       does), 1 when not, 2 after an error.\n"
      "                       Names come one a line, a backslash as \\\\,\n"
      "                       control bytes and bytes that are no UTF-8\n"
      "                       as \\xHH.\n\n"
      "         --print0    - -q /f and -q /i print each name as its bytes,\n"
      "                       ended by a zero byte, and nothing else\n"
      "                       (xargs -0).\n\n"
      "         --files-from FILE - the sources are the names FILE lists,\n"
      "                       one a line (- for standard input), each taken\n"
      "                       as it stands; with -0 or --null the names end\n"
      "                       with zero bytes (find -print0). The line then\n"
      "                       holds the other names only.\n\n"
      "         --set-from FILE - /c: the files are those the JSON Lines\n"
      "                       records of FILE name (- for standard input),\n"
      "                       in the form --json writes; each file's\n"
      "                       comments become its record's \"comments\"\n"
      "                       (text, or base64: and the bytes), and its\n"
      "                       XMP packet its \"xmp\" (null removes it),\n"
      "                       in place. A record without them, or with the\n"
      "                       file's own, leaves the file untouched; a line\n"
      "                       that is no record ends the run (FILE:LINE:).\n\n"
      "         --progress  - a progress line on standard error: files done\n"
      "                       of their number, bytes of a long file.\n\n"
      "         -j N or --jobs N - N files are worked on at once (0: one a\n"
      "                       core); what the run shows and writes is the\n"
      "                       same as with -j 1. Without it, a run uses\n"
      "                       up to 8 cores, but /d, and a run on a\n"
      "                       terminal without -q or --json, one.\n\n"
      "         --sync      - every file written reaches the disk before\n"
      "                       the run counts it done.\n\n"
      "         -p or --preserve - copies and text files keep the source's\n"
      "                       access and modification times (cp -p).\n\n"
      "         --charset=CS - how /d shows and /f compares comment bytes\n"
      "                       from 0x80 up: auto (UTF-8, else code page\n"
      "                       437), utf-8, cp437 or latin1.\n\n"
      "         --search-in LIST, --search-in=LIST\n"
      "                     - where /f looks: comments (the default), xmp\n"
      "                       (the values of the XMP packet's properties),\n"
      "                       plain_text (the plain text extensions) or\n"
      "                       all; several with commas: comments,xmp.\n\n";
  rs.results().print(kNotes);
}

bool allocate_buffers(RunState& rs, Allocate allocate) {
  rs.comment = static_cast<char*>(allocate(kCommentBufferSize));
  if (rs.comment) rs.comment[0] = '\0';
  if (rs.comment)
    rs.folded_search_text = static_cast<char*>(allocate(kCommentBufferSize));
  if (rs.folded_search_text) rs.folded_search_text[0] = '\0';
  if (rs.folded_search_text)
    rs.transfer_buffer = static_cast<std::uint8_t*>(allocate(kByteBufferSize));
  if (rs.transfer_buffer) return true;
  static constexpr char kShortage[] =
      "Not enough memory to allocate buffer space.\n";
  // A quiet run says nothing on standard output; a shortage still has to be
  // told.
  if (rs.quiet) {
    rs.con.print_error(kShortage);
  } else {
    rs.con.print(kShortage);
  }
  return false;
}

void run_create_frame(RunState& rs) {
  do_files(rs);
  finish_disk_writes(rs);
  if (!rs.some_file_failed) {
    rs.goto_remembered();
    rs.con.print(" \nDone.\n");
  }
}

void run_display_frame(RunState& rs) {
  rs.store_cursor();
  do_files(rs);
  finish_disk_writes(rs);
  if (!rs.some_file_failed) {
    rs.goto_remembered();
    rs.con.print("Done.\n");
  }
}

void run_search_frame(RunState& rs) {
  // In capitals beyond ASCII too, as the search compares letters.
  const std::string shown_search = unicode_capitals(rs.search_text.view());
  if (!rs.search_text.empty() && takes_sources_from_list(rs)) {
    rs.con.printf("Searching the files listed in %s for %s ",
                  list_display_name(rs).c_str(), shown_search.c_str());
  } else if (!rs.search_text.empty()) {
    rs.con.printf("Searching %s for %s ", rs.source_file.c_str(),
                  shown_search.c_str());
  }
  rs.store_cursor();
  do_files(rs);
  rs.goto_remembered();
  if (!rs.search_text.empty()) {
    rs.con.printf(" \n\nFound in %d of %d files.\n", rs.foundcount,
                  rs.filecount);
  }
}

void run_frame(RunState& rs) {
  switch (rs.command) {
    case Command::kCreate:
    case Command::kExtract:
      run_create_frame(rs);
      break;
    case Command::kDisplay:
      run_display_frame(rs);
      break;
    default:
      run_search_frame(rs);
      break;
  }
}

/// A search (find, info with a search string) ends as grep does: 0 when
/// some file was found, 1 when none was, 2 when any file drew an error;
/// with -q, as grep -q, a file found gives 0 after an error too.
bool is_search(const RunState& rs) {
  return rs.command == Command::kFind ||
         (rs.command == Command::kInfo && !rs.search_text.empty());
}

/// The exit status of a run that went to its end.
int run_status(const RunState& rs) {
  // A quiet search is asked whether something is there: the errors are on
  // the error output, and the answer is yes.
  if (rs.quiet && is_search(rs) && rs.foundcount > 0) return 0;
  if (rs.some_file_failed || rs.some_file_warned) return 2;
  if (is_search(rs) && rs.foundcount == 0) return 1;
  return 0;
}

/// The processors this process may run on.
int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

/// Whether what the run shows is drawn for a screen: the display command's
/// pager, and the spinner, placed messages and Esc of a run that is neither
/// quiet nor writing records, on a terminal. Whatever else a run shows is
/// the same however many files it works on at once.
bool draws_screen(const RunState& rs) {
  if (rs.command == Command::kDisplay) return true;
  const bool terminal =
      rs.worker_setup == nullptr || rs.worker_setup->output_is_terminal;
  return terminal && !rs.quiet && !rs.json;
}

/// How many files the run works on at once: as -j says (0: one a core, at
/// most kMostJobs); without it, one a core up to kDefaultMostJobs where no
/// screen is drawn, else one. Whether the command may use more than one
/// at all is the workers' rule (ParallelVisits::suits).
void settle_jobs(RunState& rs) {
  if (rs.jobs_given) {
    if (rs.jobs == 0) rs.jobs = std::min(available_cores(), kMostJobs);
    return;
  }
  rs.jobs =
      draws_screen(rs) ? 1 : std::min(available_cores(), kDefaultMostJobs);
}

/// The run under --json: records, and nothing else, on standard output.
int run_records(RunState& rs) {
  if (rs.command != Command::kFind && rs.command != Command::kInfo) {
    rs.con.eprintf("picnote: --json works with /i and /f only\n");
    return 2;
  }
  do_files(rs);
  return run_status(rs);
}

int run(RunState& rs, const CommandLine& line, Allocate allocate) {
  // Records are read by scripts: no banner before them.
  if (!line.holds("--json")) {
    rs.con.print("\n\n");
    rs.con.print(kVersion);
    rs.con.print("\n");
  }
  const bool line_taken = check_args(rs, line);
  // For a search 1 means "not found"; a shortage is an error there.
  if (!allocate_buffers(rs, allocate)) return is_search(rs) ? 2 : 1;
  if (rs.help || line.bare) {
    help_screen(rs);
    return 0;
  }
  rs.disk.set_write_settings({rs.sync, rs.preserve});
  settle_jobs(rs);
  if (!line_taken || refuse_missing_destination(rs, line) ||
      !settle_directory_destination(rs) || refuse_nameless_destination(rs)) {
    return 2;
  }
  if (!take_text_from_standard_input(rs.comment_insertion())) return 2;
  // A missing text file would drop the comment of every copy of the run.
  if (!text_file_opens(rs.comment_insertion())) return 2;
  if (!load_xmp_packet(rs)) return 2;
  if (rs.json) return run_records(rs);
  run_frame(rs);
  return run_status(rs);
}

/// A write that failed ends the run at once; its message is a screen text,
/// which a quiet run does not show, so it gets a line on the error output,
/// with the system's reason unless the disk ran out of room.
void report_quiet_write_failure(RunState& rs, const ProgramExit& exit) {
  if (exit.out_of_room()) {
    rs.report_file_problem(rs.output_name().name(),
                           "write failed; the disk is probably full");
  } else {
    rs.report_file_problem(
        rs.output_name().name(),
        std::string("write failed: ") + std::strerror(exit.error));
  }
}

}  // namespace

bool CommandLine::holds(std::string_view long_name) const {
  return std::ranges::any_of(options, [&](const LongWord& word) {
    return word.option && word.option->name == long_name && !word.has_value;
  });
}

CommandLine read_command_line(int argc, const char* const* argv) {
  return split_line(argc, argv);
}

bool check_args(RunState& rs, int argc, const char* const* argv) {
  return check_args(rs, read_command_line(argc, argv));
}

bool check_args(RunState& rs, const CommandLine& line) {
  bool taken = true;
  for (const LongWord& word : line.options) {
    if (!apply_long_option(rs, word)) taken = false;
  }
  for (const Switch* sw : line.switches) apply_switch(rs, *sw);
  // The records' files are replaced in place.
  if (takes_records(rs) && rs.command == Command::kCreate) rs.in_place = true;
  if (!settle_charset(rs)) taken = false;
  if (!settle_search_in(rs)) taken = false;
  // Which command reads how many names is known only at the end: the last
  // command switch counts.
  std::vector<std::string_view> names = line.names;
  const std::size_t limit = names_on_line(rs);
  if (names.size() > limit) {
    if (!rs.help) refuse_extra_names(rs, names);
    taken = false;
    names.resize(limit);
  }
  if (!rs.help && taken && refuse_expanded_search_string(rs, names)) {
    return false;
  }
  for (std::string_view name : names) {
    if (!take_name(rs, name)) taken = false;
  }
  if (refuse_stream_misuse(rs)) taken = false;
  if (const char* why = list_misuse(rs)) {
    if (!rs.help) rs.con.eprintf("picnote: %s\n", why);
    taken = false;
  }
  // A line that names no source does nothing, which is no success: the
  // frame runs as the line asks, and the run ends with status 2. A list of
  // files names the sources instead.
  if (taken && !rs.help && !line.bare && !names_sources(rs, line)) {
    print_command_usage(rs);
    rs.some_file_warned = true;
  }
  name_standard_streams(rs);
  // The second name of find and info is the search string, compared in
  // capitals; the switch may come after it, so this waits for the whole line.
  if (rs.command == Command::kFind || rs.command == Command::kInfo) {
    rs.search_text.assign(rs.dest_file.view());
    rs.dest_file.clear();
    to_capitals(rs.search_text);
  }
  return taken;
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
    if (word.option->name == "--help") help = true;
    if (word.option->name == "--in-place" || word.option->name == "--set-from")
      in_place = true;
    if (word.option->name == "--files-from") destination = 0;
    // A dry run writes no copy: its lines are what standard output holds.
    if (word.option->name == "--dry-run") dry_run = true;
  }
  return !help && !in_place && !dry_run &&
         (command == Command::kCreate || command == Command::kExtract) &&
         line.names.size() > destination &&
         line.names[destination] == kStandardStream;
}

void help_screen(RunState& rs) {
  // The help is what a quiet run asking for it is for.
  Console& out = rs.results();
  static constexpr const char* kPieces[] = {
      "Usage: PICNOTE [/option] sourcefile {[destfile] [searchstring]} "
      "[textfile]\n\n",
      "Options: /c       - (default) creates GIF89a destfile from "
      "sourcefile,\n",
      "                    replacing the comments with textfile if "
      "specified.\n\n",
      "         /d       - displays comments from sourcefile on screen\n\n",
      "         /e       - extracts comments only from sourcefile into\n",
      "                    destfile, which is in generic ascii text format\n\n",
      "         /f       - find GIF89a files containing searchstring\n\n",
      "         /i       - displays information for sourcefile. If "
      "searchstring\n",
      "                    is specified, displays filenames with that "
      "resolution\n\n",
      "         /h or /? - displays this help screen\n\n",
  };
  for (const char* piece : kPieces) out.print(piece);
  if (rs.help_notes) print_help_notes(rs);
}

int run_program(int argc, const char* const* argv, Console& con, Disk& disk,
                Allocate allocate, WorkerSetup workers) {
  return run_program(read_command_line(argc, argv), con, disk, allocate,
                     std::move(workers));
}

int run_program(const CommandLine& line, Console& con, Disk& disk,
                Allocate allocate, WorkerSetup workers) {
  if (line.holds("--version")) {
    con.print(kVersion);
    con.print("\n");
    con.flush();
    return 0;
  }
  int status;
  {
    // A quiet run's messages go nowhere; its results go to con. Both pass
    // through one route, which the file loop can turn aside while it hands
    // files to workers.
    RoutedConsole routed(con);
    QuietConsole quiet_console(routed);
    const bool quiet = line.holds("--quiet");
    RunState rs(quiet ? static_cast<Console&>(quiet_console) : routed, disk);
    if (quiet) rs.result_console = &routed;
    workers.console = &routed;
    if (workers.make_disk) rs.worker_setup = &workers;
    try {
      status = run(rs, line, allocate);
    } catch (const ProgramExit& exit) {
      status = exit.status;
      if (quiet && status == 1) report_quiet_write_failure(rs, exit);
    }
    // Files the run wrote before it ended are put in place all the same.
    if (finish_disk_writes(rs) && status == 0) status = 2;
  }
  con.flush();
  return status;
}
