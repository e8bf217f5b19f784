#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "run/command_line_words.h"

/// The rows of the options the line gave and that were applied, each once,
/// in the order first given.
using GivenOptions = std::vector<const OptionRow*>;

/// How many names this line's command reads from the line: the source is
/// not among them when a list names the sources.
std::size_t names_on_line(const RunSettings& settings);

/// Whether the line names the run's sources: a list of them, or a first
/// name that is not empty.
bool names_sources(const RunSettings& settings, const CommandLine& line);

/// Combinations of options and "-" names that cannot work are refused with
/// a line that says why (none under help); true when refused.
bool refuse_stream_misuse(const LineParts& parts, const GivenOptions& given);

/// Names beyond what the command reads mostly come from a wildcard that the
/// shell expanded; taking them as destinations would write over sources. On
/// a search line whose pattern the shell left alone they are the words of a
/// search string typed without quotes. Tells which, with the names.
void refuse_extra_names(const LineParts& parts,
                        const std::vector<std::string_view>& names);

/// The find and info commands' search string is no file name. When the
/// source is a file named without a wildcard and the search string names a
/// GIF file, the two are what the shell made of an unquoted pattern
/// (picnote /i *.gif over two files): refused as extra names are, before
/// anything is searched; true when refused.
bool refuse_expanded_search_string(const LineParts& parts,
                                   std::span<const std::string_view> names);

/// The usage of the command switch of a line that names no source.
void print_command_usage(Console& con, const RunSettings& settings);

/// A copy needs a name to go to: without a destination, the create command
/// would find none for its first copy. True, after the message, when a line
/// that names its sources names none (--json is refused for /c first).
bool refuse_missing_destination(const LineParts& parts,
                                const CommandLine& line);

/// A source read from standard input has no name for a destination's
/// wildcards (or for the extract command's text file named after it) to
/// take; true, after the message, when the destination needs one.
bool refuse_nameless_destination(const LineParts& parts);
