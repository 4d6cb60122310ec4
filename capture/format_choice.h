#pragma once
// Names and preference of capture formats, and the choice of the format to
// open a card in.
#include <optional>
#include <string>
#include <vector>

#include "capture/format_entry.h"
#include "capture/guid.h"
#include "capture/signal.h"
#include "settings/settings.h"

namespace gh {

// Short name of a media subtype as shown in menus and stored in ModeChoice:
// "NV12", "H.264", "MJPEG", a printable FOURCC such as "Y210", or "?".
std::string subtype_name(const Guid& subtype);

// The pixel layout the program reads itself, or none (compressed formats,
// RGB24, packed 10-bit formats and everything unknown).
std::optional<SourceFormat> source_format_of(const Guid& subtype);

// How much the program likes a format's pixel layout (higher is better).
int format_preference(const FormatEntry& entry);

// The first entry of the list matching a fixed choice: same size, rate within
// 0.05 and the same subtype name.
std::optional<FormatEntry> find_fixed_format(const std::vector<FormatEntry>& list,
                                             const ModeChoice& choice);

// The automatic choice: the format of the input signal when one is known and
// offered, else the highest rate the display shows, then the largest picture.
std::optional<FormatEntry> choose_format(const std::vector<FormatEntry>& list,
                                         const std::optional<Signal>& signal, double refresh_hz);

// Formats whose 10-bit (or deeper) samples deserve a 10-bit output type.
bool wants_10bit_output(const FormatEntry& entry);

}  // namespace gh
