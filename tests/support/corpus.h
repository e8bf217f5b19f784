#pragma once

#include <string>
#include <vector>

/// The real GIF files the tests read: those of the repository's corpus
/// (tests/data/corpus), then those of the extra corpus beside the repository
/// (../shared/corpus) when it is there, less the names the repository's
/// corpus already holds; each list sorted by name.
std::vector<std::string> corpus_files();
