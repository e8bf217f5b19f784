#pragma once

#include <string_view>

#include "platform/disk.h"

struct RunState;

/// Which file under the output name (RunState::output_name) the command may
/// write over: with --overwrite or in place any, otherwise only one that
/// holds what the command writes. The create command replaces a GIF file
/// reached through a wildcard or directory destination (a re-run into
/// "out/*.*"), the extract command a text file ending in Ctrl-Z as every one
/// it writes does. A name free at the open must still be free at the close.
/// The source and text_handle (-1 for none), open, are never written over.
ReplaceRule output_replace_rule(RunState& rs, Handle text_handle);

/// What the error output says, after its name, of an output name that is
/// one of the run's inputs (the source, or the text file of the create
/// command), which is never written over.
inline constexpr std::string_view kInputNotWrittenOver =
    "is an input of this run; not written over";

/// " \nWARNING - Cannot overwrite %s" with the output name where the cursor
/// stands, the cursor stored after it; the run ends with status 2.
void warn_cannot_overwrite(RunState& rs);

/// The warning for a file the disk kept (as Disk::last_kept tells), and one line on
/// the error output that names it and says how to replace it; the cursor is
/// stored after that line.
void warn_kept_file(RunState& rs, KeptFile kept);

/// True when the open file handle begins with "GIF" in any case; reads its
/// first bytes.
bool begins_as_gif(RunState& rs, Handle handle);

/// The line on the error output for a text file that is a GIF file, as a
/// pattern the shell expanded makes of a source; the run ends with status 2.
void refuse_gif_text_file(RunState& rs, std::string_view name);

/// Claims the output name (RunState::output_name) for the current source,
/// to be recorded as written once the file loop has visited it. False, after
/// the overwrite warning and a line on the error output naming both sources,
/// when an earlier source of the run wrote that file already (x.gif and
/// x.GIF both copied to out/x.gif): the first source's file stays whole.
bool claim_output_name(RunState& rs);
