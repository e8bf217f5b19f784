#pragma once

#include <cstddef>
#include <string_view>

#include "commands/file_work.h"
#include "run/command_line_words.h"

/// The name that stands for standard input or output.
constexpr std::string_view kStandardStream = "-";

/// "Name too long: " and the name on the console. A name that cannot be
/// held is refused whole: a cut name can mean another file.
void refuse_long_name(Console& con, std::string_view name);

/// Puts a name of the line into the first free slot, as the file system is
/// to see it (the search string of find and info as typed); in place there
/// is no destination. False, after a message, when it does not fit.
bool take_name(const LineParts& parts, std::string_view typed);

/// How many names each command reads: source, then destination or search
/// string, then (create only) the text file.
std::size_t names_read_by(Command command, bool in_place);

/// The names the messages show for standard input and output.
void name_standard_streams(const LineParts& parts);

/// The second name of find and info is the search string, compared in
/// capitals: taken out of the destination's slot.
void take_search_string(RunNames& names);

/// A destination that is a directory, or ends with a separator, holds each
/// file under its own name: "dir/*.*" for the create command and "dir/"
/// (the source's name with ".TXT") for the extract command. False when the
/// name made is too long.
bool settle_directory_destination(const LineParts& parts);
