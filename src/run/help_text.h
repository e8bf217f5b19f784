#pragma once

class Console;

/// Prints the help screen: the usage and the command switches, made from
/// the table of switches; with notes (--help), the notes on names and on
/// each option, made from the table of options (run/option_table.h).
void help_screen(Console& out, bool with_notes);
