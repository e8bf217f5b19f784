#pragma once

struct RunState;

/// True when the output name (RunState::output_name) names an existing GIF
/// file (first three bytes "GIF" in any case) that the command line named
/// without a wildcard, and
/// --overwrite was not given. Such a file is kept: a name that the shell
/// expanded from an unquoted pattern may well be another source of the run.
bool keeps_existing_gif(RunState& rs);

/// " \nWARNING - Cannot overwrite %s" with the output name where the cursor
/// stands, the cursor stored after it; the run ends with status 2.
void warn_cannot_overwrite(RunState& rs);

/// The warning for a kept GIF file, and one line on the error output that
/// says how to replace it; the cursor is stored after that line.
void warn_kept_gif(RunState& rs);
