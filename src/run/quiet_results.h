#pragma once

struct FileWork;

/// The per-file work of a quiet run of a search, whose results are its
/// output: the find command writes each file whose comment holds the search
/// string, once, as its name on a line; the info command writes each listed
/// file as its name on a line and its facts on the next,
///     NAME
///             89a - 640 X 480, 128 colors noninterlaced with Comments
/// (the line of the full listing, without a trailing blank), with a search
/// string only for the files whose size text holds it. Names are written as
/// the run holds them, without display padding. True when the command is one
/// of these two and the file has been handled; false leaves the file to the
/// command's own routine.
bool visit_for_quiet_result(FileWork& rs);
