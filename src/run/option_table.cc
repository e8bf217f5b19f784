#include "run/option_table.h"

#include <charconv>
#include <optional>
#include <string>

#include "base/ascii_case.h"
#include "base/charset.h"
#include "comments/search.h"
#include "console/console.h"

namespace {

/// The value of --strip that strips the colour profile too.
constexpr std::string_view kStripAll = "all";

/// The option as the line names it, without a value joined on: "-j" for
/// -j8, "--jobs" for --jobs=8 (short options are a dash and a letter).
std::string_view option_as_typed(std::string_view text) {
  if (text.starts_with("--")) return text.substr(0, text.find('='));
  return text.substr(0, 2);
}

/// Whether value is a count that -j takes: digits, 0 to kMostJobs.
bool is_job_count(std::string_view value) {
  int count = -1;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, count);
  return error == std::errc() && stop == end && count >= 0 &&
         count <= kMostJobs;
}

bool check_job_count(Console& con, const LongWord& word) {
  if (is_job_count(word.value)) return true;
  const std::string_view name = option_as_typed(word.text);
  con.eprintf(
      "picnote: %.*s takes the number of files to work on at once, from 0 "
      "(one a core) to %d: %.*s\n",
      static_cast<int>(name.size()), name.data(), kMostJobs,
      static_cast<int>(word.value.size()), word.value.data());
  return false;
}

bool check_xmp_name(Console& con, const LongWord& word) {
  if (!word.value.empty()) return true;
  con.eprintf("picnote: --xmp needs the name of an XMP document\n");
  return false;
}

/// A list of names or of records, named by a --files-from or --set-from
/// that is given no name.
bool refuse_unnamed_list(Console& con, const LongWord& word,
                         const char* listed) {
  if (!word.value.empty()) return true;
  con.eprintf(
      "picnote: %s needs the name of a list of %s (- for "
      "standard input)\n",
      std::string(word.option->long_name).c_str(), listed);
  return false;
}

bool check_list_of_files(Console& con, const LongWord& word) {
  return refuse_unnamed_list(con, word, "files");
}

bool check_list_of_records(Console& con, const LongWord& word) {
  return refuse_unnamed_list(con, word, "records");
}

/// An empty comment extension makes giflib's readers refuse the whole file;
/// a run without a text file drops the comments instead.
bool check_comment(Console& con, const LongWord& word) {
  if (!word.value.empty()) return true;
  con.eprintf(
      "picnote: --comment needs a text that is not empty; without a text "
      "file and without --comment, /c drops the comments\n");
  return false;
}

bool check_strip(Console& con, const LongWord& word) {
  if (!word.has_value || word.value == kStripAll) return true;
  const int size = static_cast<int>(word.text.size());
  con.eprintf(
      "picnote: --strip takes no value, or =all to strip the colour "
      "profile too: %.*s\n",
      size, word.text.data());
  return false;
}

/// The character set --charset names; false (after a line that lists the
/// names taken) when it names none.
bool settle_charset(RunSettings& settings, Console& con) {
  if (!settings.charset_given) return true;
  if (const std::optional<Charset> charset =
          charset_named(settings.charset_name)) {
    settings.charset = *charset;
    return true;
  }
  con.eprintf("picnote: unknown character set \"%s\"; --charset takes %.*s\n",
              settings.charset_name.c_str(),
              static_cast<int>(kCharsetNames.size()), kCharsetNames.data());
  return false;
}

/// The places a --search-in list names; false (after a line that lists the
/// names taken) when a part names none.
bool settle_search_in(RunSettings& settings, Console& con) {
  if (!settings.search_in_given) return true;
  if (const std::optional<SearchPlaces> places =
          search_places_named(settings.search_in_list)) {
    settings.search_in = *places;
    return true;
  }
  con.eprintf(
      "picnote: --search-in takes %.*s, or a list of them with commas: %s\n",
      static_cast<int>(kSearchPlaceNames.size()), kSearchPlaceNames.data(),
      settings.search_in_list.c_str());
  return false;
}

using S = RunSettings;
using V = std::string_view;

/// The options, in the order of the help notes. Each row's fields are in
/// the order of OptionRow; those left out are none.
constexpr OptionRow kOptionRows[] = {
    {.long_name = "--help",
     .value = OptionValue::kNone,
     .commands = kEveryCommand,
     .apply =
         [](S& s, V) {
           s.help = true;
           s.help_notes = true;
         },
     .head = NoteHead::kNone},
    // Answered by run_program before the run, from the same reading.
    {.long_name = "--version",
     .value = OptionValue::kNone,
     .commands = kEveryCommand,
     .apply = [](S&, V) {},
     .head = NoteHead::kNone},
    {.long_name = "--overwrite",
     .value = OptionValue::kNone,
     .commands = only(Command::kCreate, Command::kExtract),
     .apply = [](S& s, V) { s.overwrite = true; },
     .note = "/c and /e may write over any existing file.\n"
             "Without it /c replaces only a GIF reached\n"
             "through a wildcard or directory destination,\n"
             "/e only a text file ending in Ctrl-Z; any other\n"
             "file is kept, with a warning."},
    {.long_name = "--in-place",
     .value = OptionValue::kNone,
     .commands = only(Command::kCreate),
     .refused_in_turn = 1,
     .apply = [](S& s, V) { s.in_place = true; },
     .note = "/c replaces each source by its copy (names:\n"
             "source and text file); a file whose copy is\n"
             "the same bytes is left untouched."},
    {.long_name = "--strip",
     .value = OptionValue::kAfterEqualsOnly,
     .value_name = kStripAll,
     .commands = only(Command::kCreate),
     .refused_in_turn = 2,
     .check = check_strip,
     .apply =
         [](S& s, V value) {
           s.strip = value == kStripAll ? MetadataStrip::kAll
                                        : MetadataStrip::kMetadata;
         },
     .note = "/c leaves out the comments, XMP and every\n"
             "application extension but the looping ones\n"
             "and the colour profile (=all: that too); the\n"
             "frames and their timing are copied as they\n"
             "stand. --comment or a text file adds the new\n"
             "comment."},
    {.long_name = "--comment",
     .value = OptionValue::kRequired,
     .value_name = "TEXT",
     .commands = only(Command::kCreate),
     .refused_in_turn = 1,
     .check = check_comment,
     .apply =
         [](S& s, V value) {
           s.comment_given = true;
           s.comment_text.assign(value);
         },
     .head = NoteHead::kBothForms,
     .note = "/c takes TEXT, byte for byte, as the comment\n"
             "in place of a text file."},
    {.long_name = "--append",
     .value = OptionValue::kNone,
     .commands = only(Command::kCreate),
     .refused_in_turn = 6,
     .apply = [](S& s, V) { s.append = true; },
     .note = "/c adds the comment (--comment or a text\n"
             "file) after the file's last comment, or\n"
             "before its trailer; its comments stay."},
    {.long_name = "--dry-run",
     .short_name = "-n",
     .value = OptionValue::kNone,
     .commands = only(Command::kCreate),
     .refused_in_turn = 4,
     .apply = [](S& s, V) { s.dry_run = true; },
     .note = "/c writes nothing; each file gets a line\n"
             "on standard output, as a result (-q keeps\n"
             "it): 'NAME: unchanged' or 'would write NAME:\n"
             "comments 3 -> 1, XMP removed, 1,204 bytes\n"
             "less'. The status is a real run's."},
    {.long_name = "--xmp",
     .value = OptionValue::kRequired,
     .value_name = "FILE",
     .commands = only(Command::kCreate),
     .refused_in_turn = 5,
     .check = check_xmp_name,
     .apply = [](S& s, V value) { s.xmp_file.assign(value); },
     .note = "/c makes the XMP document FILE (well-formed\n"
             "XML; its <?xpacket wrapper added when\n"
             "missing) the file's one XMP packet, where the\n"
             "old one stood or before the first image; the\n"
             "comments stay unless a comment or --strip is\n"
             "given."},
    {.long_name = "--json",
     .value = OptionValue::kNone,
     .commands = only(Command::kInfo, Command::kFind),
     .apply = [](S& s, V) { s.json = true; },
     .note = "/i and /f write one JSON record per file on\n"
             "standard output (file, version, width, height,\n"
             "global_colors, images, interlaced, comments,\n"
             "applications, truncated; or file and error)."},
    {.long_name = "--recursive",
     .short_name = "-r",
     .value = OptionValue::kNone,
     .commands = kEveryCommand,
     .apply = [](S& s, V) { s.recursive = true; },
     .note = "the source pattern is matched in its\n"
             "directory and every directory below it, hidden\n"
             "ones and links left out; copies and text files\n"
             "keep the path below it."},
    {.long_name = "--follow",
     .short_name = "-L",
     .value = OptionValue::kNone,
     .commands = kEveryCommand,
     .apply = [](S& s, V) { s.follow_links = true; },
     .note = "a pattern's matches and the walk of -r take\n"
             "symbolic links for the files and directories\n"
             "they lead to, each visited once (loops too).\n"
             "Without it they leave links out; a name typed\n"
             "without wildcards (and without -r) or listed\n"
             "is followed through a link always."},
    {.long_name = "--quiet",
     .short_name = "-q",
     .value = OptionValue::kNone,
     .commands = kEveryCommand,
     .apply = [](S& s, V) { s.quiet = true; },
     .note = "no banner, progress or closing messages:\n"
             "only the results (found names, entries,\n"
             "records, comment text) on standard output;\n"
             "the picnote: lines stay on standard error.\n"
             "/f, and /i with searchstring, end with 0\n"
             "when found (after an error too, as grep -q\n"
             "does), 1 when not, 2 after an error.\n"
             "Names come one a line, a backslash as \\\\,\n"
             "control bytes and bytes that are no UTF-8\n"
             "as \\xHH."},
    {.long_name = "--print0",
     .value = OptionValue::kNone,
     .commands = only(Command::kFind, Command::kInfo),
     .apply = [](S& s, V) { s.print0 = true; },
     .note = "-q /f and -q /i print each name as its bytes,\n"
             "ended by a zero byte, and nothing else\n"
             "(xargs -0)."},
    {.long_name = "--files-from",
     .value = OptionValue::kRequired,
     .value_name = "FILE",
     .commands = kEveryCommand,
     .check = check_list_of_files,
     .apply = [](S& s, V value) { s.files_from.assign(value); },
     .note = "the sources are the names FILE lists,\n"
             "one a line (- for standard input), each taken\n"
             "as it stands; with -0 or --null the names end\n"
             "with zero bytes (find -print0). The line then\n"
             "holds the other names only."},
    {.long_name = "--null",
     .short_name = "-0",
     .value = OptionValue::kNone,
     .commands = kEveryCommand,
     .apply = [](S& s, V) { s.list_null = true; },
     .head = NoteHead::kNone},
    {.long_name = "--set-from",
     .value = OptionValue::kRequired,
     .value_name = "FILE",
     .commands = only(Command::kCreate),
     .check = check_list_of_records,
     .apply = [](S& s, V value) { s.set_from.assign(value); },
     .note = "/c: the files are those the JSON Lines\n"
             "records of FILE name (- for standard input),\n"
             "in the form --json writes; each file's\n"
             "comments become its record's \"comments\"\n"
             "(text, or base64: and the bytes), and its\n"
             "XMP packet its \"xmp\" (null removes it),\n"
             "in place. A record without them, or with the\n"
             "file's own, leaves the file untouched; a line\n"
             "that is no record ends the run (FILE:LINE:)."},
    {.long_name = "--progress",
     .value = OptionValue::kNone,
     .commands = kEveryCommand,
     .apply = [](S& s, V) { s.progress = true; },
     .note = "a progress line on standard error: files done\n"
             "of their number, bytes of a long file."},
    {.long_name = "--jobs",
     .short_name = "-j",
     .value = OptionValue::kRequired,
     .value_name = "N",
     .commands = kEveryCommand,
     .check = check_job_count,
     .apply =
         [](S& s, V value) {
           s.jobs_given = true;
           std::from_chars(value.data(), value.data() + value.size(), s.jobs);
         },
     .note = "N files are worked on at once (0: one a\n"
             "core); what the run shows and writes is the\n"
             "same as with -j 1. Without it, a run uses\n"
             "up to 8 cores, but /d, and a run on a\n"
             "terminal without -q or --json, one."},
    {.long_name = "--sync",
     .value = OptionValue::kNone,
     .commands = kEveryCommand,
     .apply = [](S& s, V) { s.sync = true; },
     .note = "every file written reaches the disk before\n"
             "the run counts it done."},
    {.long_name = "--preserve",
     .short_name = "-p",
     .value = OptionValue::kNone,
     .commands = kEveryCommand,
     .apply = [](S& s, V) { s.preserve = true; },
     .note = "copies and text files keep the source's\n"
             "access and modification times (cp -p)."},
    {.long_name = "--charset",
     .value = OptionValue::kRequired,
     .value_name = "NAME",
     .commands = only(Command::kDisplay, Command::kFind),
     .apply =
         [](S& s, V value) {
           s.charset_given = true;
           s.charset_name.assign(value);
         },
     .settle = settle_charset,
     .head = NoteHead::kWritten,
     .written_head = "--charset=CS",
     .note = "how /d shows and /f compares comment bytes\n"
             "from 0x80 up: auto (UTF-8, else code page\n"
             "437), utf-8, cp437 or latin1."},
    {.long_name = "--search-in",
     .value = OptionValue::kRequired,
     .value_name = "LIST",
     .commands = only(Command::kFind),
     .refused_in_turn = 3,
     .apply =
         [](S& s, V value) {
           s.search_in_given = true;
           s.search_in_list.assign(value);
         },
     .settle = settle_search_in,
     .head = NoteHead::kBothForms,
     .note = "where /f looks: comments (the default), xmp\n"
             "(the values of the XMP packet's properties),\n"
             "plain_text (the plain text extensions) or\n"
             "all; several with commas: comments,xmp."},
};

/// The switches, in the order of the help screen.
constexpr Switch kSwitches[] = {
    {"/c", "-c", Command::kCreate,
     "(default) creates GIF89a destfile from sourcefile,\n"
     "replacing the comments with textfile if specified.\n"},
    {"/d", "-d", Command::kDisplay,
     "displays comments from sourcefile on screen\n"},
    {"/e", "-e", Command::kExtract,
     "extracts comments only from sourcefile into\n"
     "destfile, which is in generic ascii text format\n"},
    {"/f", "-f", Command::kFind, "find GIF89a files containing searchstring\n"},
    {"/i", "-i", Command::kInfo,
     "displays information for sourcefile. If searchstring\n"
     "is specified, displays filenames with that resolution\n"},
    {"/h", "-h", {}, "displays this help screen\n"},
    {"/?", "-?", {}, {}},
};

}  // namespace

std::span<const OptionRow> option_rows() {
  return kOptionRows;
}

std::span<const Switch> switch_rows() {
  return kSwitches;
}

const OptionRow* option_named(std::string_view long_name) {
  for (const OptionRow& row : kOptionRows) {
    if (long_name == row.long_name) return &row;
  }
  return nullptr;
}

const OptionRow* short_option_of(std::string_view arg) {
  for (const OptionRow& row : kOptionRows) {
    if (row.short_name.empty()) continue;
    if (arg == row.short_name) return &row;
    if (row.value == OptionValue::kRequired &&
        arg.size() > row.short_name.size() && arg.starts_with(row.short_name)) {
      return &row;
    }
  }
  return nullptr;
}

const Switch* switch_of(std::string_view arg) {
  for (const Switch& sw : kSwitches) {
    if (equal_ignoring_case(arg, sw.text) ||
        equal_ignoring_case(arg, sw.dash_text)) {
      return &sw;
    }
  }
  return nullptr;
}

const char* switch_text_of(Command command) {
  for (const Switch& sw : kSwitches) {
    if (sw.command == command) return sw.text;
  }
  return "";
}
