#pragma once

#include <string>

struct FileWork;

/// The text file's name, into name and, when it fits, extract_file: each part
/// from the destination name as typed, or from the source where that part is
/// missing. False when it does not fit. The display command names its pages
/// by it too.
bool derive_extract_name(FileWork& rs, std::string& name);

/// The extract command's work on one source file: announces its text file,
/// which must not be the source nor a file the run may not write over, and
/// writes every comment extension of the source into it.
void extract_comments(FileWork& rs);
