#include "run/help_text.h"

#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "run/option_table.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: PICNOTE [/option] sourcefile {[destfile] [searchstring]} "
    "[textfile]\n\n";

/// The help screen's columns: a switch in column 10 after "Options: ",
/// its dash in column 19, its text in column 21.
constexpr std::string_view kOptionsLead = "Options: ";
constexpr std::size_t kSwitchWidth = 8;
constexpr std::size_t kSwitchTextColumn = 20;

/// The notes' columns: a head in column 10, padded to kHeadWidth before
/// its dash when it fits the line, the text in column 24.
constexpr std::size_t kHeadColumn = 9;
constexpr std::size_t kHeadWidth = 11;
constexpr std::size_t kNoteTextColumn = 23;

constexpr std::string_view kNamesNote =
    "Names:   A source that names a file exactly as typed is that file;\n"
    "         otherwise it is matched without regard to case (pic finds\n"
    "         pic.gif), and a name that several files match so is refused\n"
    "         as ambiguous. /c reads 3 names, /e /f /i 2 and /d 1; a line\n"
    "         with more is refused. Quote wildcard patterns ('*.gif'), or\n"
    "         the shell expands them into names. A destination that is a\n"
    "         directory, or ends with /, takes each file under its own\n"
    "         name, as dir/*.* does. A \\ typed in a name separates\n"
    "         directories as / does; a name found in a directory or\n"
    "         listed is one name, whatever bytes it holds.\n\n";

/// "-" is no option but a name; its note follows that of the option it is
/// told after.
constexpr std::string_view kStandardStreamHead = "-";
constexpr std::string_view kStandardStreamAfter = "--xmp";
constexpr std::string_view kStandardStreamNote =
    "as the source, standard input; as the\n"
    "destination of /c or /e, standard output (the\n"
    "messages go to standard error); as the text\n"
    "file, standard input. Example:\n"
    "picnote /c - - --comment 'caption' <in.gif >out.gif";

/// text with each of its lines but the first indented to column, and
/// ended by a newline.
std::string indented(std::string_view text, std::size_t column) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (at > 0) out.append(column, ' ');
    out.append(text.substr(at, end - at)).append("\n");
    at = end + 1;
  }
  return out;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

/// A switch's lines: its text (with those of the rows told with it: "/h or
/// /?"), its dash and its help.
std::string switch_lines(std::size_t row, bool first) {
  const std::span<const Switch> switches = switch_rows();
  std::string names = switches[row].text;
  for (std::size_t next = row + 1;
       next < switches.size() && switches[next].help.empty(); ++next) {
    names.append(" or ").append(switches[next].text);
  }
  std::string lines(first ? kOptionsLead
                          : std::string(kOptionsLead.size(), ' '));
  lines += padded(names, kSwitchWidth) + " - ";
  return lines + indented(switches[row].help, kSwitchTextColumn) + "\n";
}

/// One form of the option with its value: "--jobs N", "-j N".
std::string with_value(std::string_view name, const OptionRow& row) {
  std::string form(name);
  if (row.value == OptionValue::kRequired)
    form.append(" ").append(row.value_name);
  return form;
}

/// The head of an option's note: "-j N or --jobs N", "--strip,
/// --strip=all", "--comment TEXT, --comment=TEXT".
std::string note_head(const OptionRow& row) {
  if (row.head == NoteHead::kWritten) return std::string(row.written_head);
  const std::string joined =
      std::string(row.long_name) + "=" + std::string(row.value_name);
  if (row.head == NoteHead::kBothForms) {
    return with_value(row.long_name, row) + ", " + joined;
  }
  if (row.value == OptionValue::kAfterEqualsOnly) {
    return std::string(row.long_name) + ", " + joined;
  }
  std::string head;
  if (!row.short_name.empty()) head = with_value(row.short_name, row) + " or ";
  return head + with_value(row.long_name, row);
}

/// A note: its head in column 10 and its text from column 24, after a dash
/// on the head's line, or below a head of two forms, which stands alone.
std::string note_lines(std::string_view head, std::string_view note) {
  std::string lines(kHeadColumn, ' ');
  if (head.find(", ") != std::string_view::npos) {
    lines.append(head).append("\n");
    lines.append(kNoteTextColumn - 2, ' ').append("- ");
  } else {
    lines += padded(head, kHeadWidth) + " - ";
  }
  return lines + indented(note, kNoteTextColumn) + "\n";
}

/// What --help adds after the help text: how names are taken here, and the
/// options.
void print_help_notes(Console& out) {
  std::string notes(kNamesNote);
  for (const OptionRow& row : option_rows()) {
    if (row.head == NoteHead::kNone) continue;
    notes += note_lines(note_head(row), row.note);
    if (row.long_name == kStandardStreamAfter) {
      notes += note_lines(kStandardStreamHead, kStandardStreamNote);
    }
  }
  out.print(notes);
}

}  // namespace

void help_screen(Console& out, bool with_notes) {
  std::string screen(kUsage);
  const std::span<const Switch> switches = switch_rows();
  for (std::size_t row = 0; row < switches.size(); ++row) {
    if (!switches[row].help.empty()) screen += switch_lines(row, row == 0);
  }
  out.print(screen);
  if (with_notes) print_help_notes(out);
}
