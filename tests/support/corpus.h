#pragma once

#include <string>
#include <vector>

/// The real GIF files the tests read: those of the repository's corpus
/// (tests/data/corpus), sorted by name, so that every clone runs the same
/// tests on the same files.
std::vector<std::string> corpus_files();
