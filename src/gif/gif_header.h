#pragma once

#include <cstdint>

struct RunState;

/// Reads the 13 header bytes into transfer_buffer (zero bytes where the source
/// ends early) and takes its fields; returns the bytes that came, as the disk's
/// read does.
long read_header(RunState& rs);

/// " \n%s is not recognized as GIF format.\n" with the source name; marks
/// the run with the warning status.
void report_not_gif(RunState& rs);

/// Takes the header fields from the 13 header bytes at the start of
/// transfer_buffer: signature and version (at most three characters each, a
/// zero byte ending them early), logical screen size and the global colour
/// table flag.
void take_header(RunState& rs);

/// True when the signature taken is "GIF" without regard to case.
bool has_gif_signature(const RunState& rs);

/// Sets global_colors and global_table_bytes from a packed byte's size bits,
/// whether or not a table is present.
void take_global_table_size(RunState& rs, std::uint8_t packed);
