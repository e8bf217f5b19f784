#pragma once

// The one table of the command line's options and the sibling table of its
// command switches. Each row says all there is to an option: its names, the
// value it takes, the commands it goes with, how its value is checked and
// applied to the settings, and its note in the help. The reading of the line
// (run/command_line.h), the help (run/help_text.h) and the test that holds
// the shell completions and the manual to the table all read these rows; an
// option is added by adding its row.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "commands/file_work.h"

class Console;
struct OptionRow;

/// The value an option takes.
enum class OptionValue : std::uint8_t {
  /// None: "--json"; "--json=x" is refused as unknown.
  kNone,
  /// One, after "=" or as the next word (joined on for the short form):
  /// "--jobs 4", "--jobs=4", "-j 4", "-j4". The next word is the value
  /// whatever it looks like, so the word after --comment is the comment.
  kRequired,
  /// One after "=" only; without it the option stands alone and the next
  /// word is no value of it: "--strip", "--strip=all".
  kAfterEqualsOnly,
};

/// The commands an option goes with, one bit a command.
struct CommandSet {
  std::uint8_t bits;
  constexpr bool has(Command command) const {
    return (bits >> static_cast<unsigned>(command) & 1U) != 0;
  }
};

constexpr CommandSet only(Command command) {
  return {static_cast<std::uint8_t>(1U << static_cast<unsigned>(command))};
}
constexpr CommandSet only(Command first, Command second) {
  return {static_cast<std::uint8_t>(only(first).bits | only(second).bits)};
}
constexpr CommandSet kEveryCommand{0x1F};

/// An option as the line gives it (a short one as its row's): the word as
/// typed ("-j8", "--jobs=8"), its row (null when no row has that name), and
/// its value, from "=...", joined on, or the next word.
struct LongWord {
  std::string_view text;
  const OptionRow* option;
  std::string_view value;
  bool has_value;
};

/// How the help notes head an option's note.
enum class NoteHead : std::uint8_t {
  /// Its names with the value: "-j N or --jobs N", "--xmp FILE",
  /// "--strip, --strip=all".
  kNames,
  /// Its long name with the value both ways: "--comment TEXT,
  /// --comment=TEXT".
  kBothForms,
  /// As the row's written_head writes it: "--charset=CS".
  kWritten,
  /// No note: told by the help itself (--help, --version) or in the note of
  /// another option (--null in --files-from's).
  kNone,
};

/// One option of the command line.
struct OptionRow {
  std::string_view long_name = {};
  /// A dash and a letter, or empty.
  std::string_view short_name = {};
  OptionValue value = OptionValue::kNone;
  /// What the value is, as a refusal of a missing one names it ("FILE",
  /// "N") and the help heads its note; for kAfterEqualsOnly, the one value
  /// taken ("all").
  std::string_view value_name = {};
  CommandSet commands = kEveryCommand;
  /// Where a line of a command the option does not go with is refused as it
  /// is read: the option's turn among those refusals, which are made in
  /// turn order (the first one found is told; options of one turn are told
  /// together). 0 when it is refused later (--json by the run, --set-from
  /// with the lists, --print0 by its own rule) or never (--charset, which
  /// the other commands leave unused).
  std::uint8_t refused_in_turn = 0;
  /// Checks the value as given, before it is applied; false after a
  /// message. Null: every value is taken.
  bool (*check)(Console& con, const LongWord& word) = nullptr;
  void (*apply)(RunSettings& settings, std::string_view value) = nullptr;
  /// Checks what the option left in the settings once the whole line is
  /// read (the last one given counts); false after a message. Null: none.
  bool (*settle)(RunSettings& settings, Console& con) = nullptr;
  NoteHead head = NoteHead::kNames;
  std::string_view written_head = {};
  /// The help note: its lines, each but the last ended by a newline; the
  /// help indents them under the head.
  std::string_view note = {};
};

/// A command switch, in its slash and its dash form (case ignored).
struct Switch {
  const char* text;
  const char* dash_text;
  /// Empty for the help switches.
  std::optional<Command> command;
  /// Its lines in the help screen, each ended by a newline; empty for a
  /// switch told with the row before it ("/h or /?").
  std::string_view help;
};

/// Every option, in the order of the help notes.
std::span<const OptionRow> option_rows();
/// Every switch, in the order of the help screen.
std::span<const Switch> switch_rows();

/// The row of the long name ("--jobs"), or null.
const OptionRow* option_named(std::string_view long_name);
/// The row whose short form arg is: the letter alone, or, for an option
/// that takes a value, the letter with its value joined on (-j8); or null.
const OptionRow* short_option_of(std::string_view arg);
/// The switch arg is, or null.
const Switch* switch_of(std::string_view arg);
/// The switch of the command as messages name it ("/c").
const char* switch_text_of(Command command);

/// The most files a run works on at once (-j).
constexpr int kMostJobs = 256;

/// Ends the options: every word after it is a name, as in other tools.
constexpr std::string_view kEndOfOptions = "--";
