#pragma once

struct RunState;

/// Claims the output name (RunState::output_name) for the current source,
/// to be recorded as written once the file loop has visited it. False, after
/// the overwrite warning and a line on the error output naming both sources,
/// when an earlier source of the run wrote that file already (x.gif and
/// x.GIF both copied to out/x.gif): the first source's file stays whole.
bool claim_output_name(RunState& rs);
