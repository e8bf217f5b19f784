#pragma once

// Texts that more than one command shows, each written once here so that the
// commands cannot drift apart.

/// Put before the source name and the system's reason when a source will
/// not open.
constexpr char kSourceOpenFailed[] = "\n\nError opening source GIF file";

/// Shown for an extension whose label the program does not know; its chain
/// is still passed whole.
constexpr char kIllegalExtension[] = "Illegal GIF Extension Block.\n";

/// The announcement of a file about to be written, with its name.
constexpr char kCreatingFormat[] = " \nCreating %s ";

/// The name that messages show for standard output.
constexpr char kStandardOutputName[] = "(stdout)";
