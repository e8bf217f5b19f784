#pragma once

#include "run/listed_files.h"

struct FileWork;
struct RunState;
class Visits;

/// Whether the current file, a whole GIF, already holds what its record
/// sets (set_comments, set_xmp_packet, set_removes_xmp; each left out by a
/// record without it), so that there is nothing to write. A file that
/// cannot be read, is no GIF or ends early is not: its visit says what it
/// is.
bool holds_its_record(FileWork& rs);

/// Visits the file each record of the --set-from list names, in the list's
/// order, one record read at a time (with workers, a record a file handed
/// over): the file is replaced in place (the
/// create command's route under --in-place) with the parts the record sets,
/// or left untouched when they are what it holds. A file that is missing
/// or no GIF is reported and the next record taken; a line that is no
/// record ends the run with "picnote: LIST:LINE: why" (status 2), the files
/// before it done.
void visit_set_records(RunState& rs, Visits& visits);
