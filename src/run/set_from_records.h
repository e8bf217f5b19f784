#pragma once

struct RunState;

/// Whether the run's files are the records of a --set-from list.
bool takes_records(const RunState& rs);

/// Visits the file each record of the --set-from list names, in the list's
/// order, one record read at a time: the file is replaced in place (the
/// create command's route under --in-place) with the parts the record sets,
/// or left untouched when they are what it holds. A file that is missing
/// or no GIF is reported and the next record taken; a line that is no
/// record ends the run with "picnote: LIST:LINE: why" (status 2), the files
/// before it done.
void visit_set_records(RunState& rs);
