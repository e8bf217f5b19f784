#pragma once

#include <string>

/// What the program prints first.
inline const std::string kBanner = "\n\nPICNOTE V1.0\n";

/// The help text, byte for byte.
inline constexpr char kHelp[] =
    "Usage: PICNOTE [/option] sourcefile {[destfile] [searchstring]} "
    "[textfile]\n\n"
    "Options: /c       - (default) creates GIF89a destfile from sourcefile,\n"
    "                    replacing the comments with textfile if specified.\n\n"
    "         /d       - displays comments from sourcefile on screen\n\n"
    "         /e       - extracts comments only from sourcefile into\n"
    "                    destfile, which is in generic ascii text format\n\n"
    "         /f       - find GIF89a files containing searchstring\n\n"
    "         /i       - displays information for sourcefile. If "
    "searchstring\n"
    "                    is specified, displays filenames with that "
    "resolution\n\n"
    "         /h or /? - displays this help screen\n\n";
