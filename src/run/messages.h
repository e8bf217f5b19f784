#pragma once

// Texts the program shows from more than one place, each written once here
// so that the places cannot drift apart.

/// The name that messages show for standard output.
constexpr char kStandardOutputName[] = "(stdout)";
