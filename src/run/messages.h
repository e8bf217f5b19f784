#pragma once

// Texts the program shows from more than one place, each written once here
// so that the places cannot drift apart.

/// Put before the source name and the system's reason when a source will
/// not open.
constexpr char kSourceOpenFailed[] = "\n\nError opening source GIF file";

/// The same for the extract command's text file, which cannot be made.
constexpr char kTextFileOpenFailed[] =
    "\n\nError opening destination text file";

/// The same for the text file whose bytes become the new comment.
constexpr char kCommentFileOpenFailed[] = "\n\nError opening text file";

/// Shown for an extension whose label the program does not know; its chain
/// is still passed whole.
constexpr char kIllegalExtension[] = "Illegal GIF Extension Block.\n";

/// The announcement of a file about to be written, with its name.
constexpr char kCreatingFormat[] = " \nCreating %s ";

/// The name that messages show for standard output.
constexpr char kStandardOutputName[] = "(stdout)";
