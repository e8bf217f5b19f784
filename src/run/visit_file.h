#pragma once

#include "commands/file_job.h"

struct FileWork;

/// The one per-file path of every run, on the loop's thread and on workers
/// alike: the job's names taken into the record the visit works in, the
/// current file's marks reset, then the command's routine (or the record of
/// --json) for the file. What came of it is returned (the record's marks
/// of the file, cleared first), for the loop to add to the run's totals in
/// walk order. A visit that ends the run (ProgramExit) is caught here and says
/// so in its outcome, with the name of the file it was writing.
FileOutcome visit_file(FileWork& rs, const FileJob& job);
