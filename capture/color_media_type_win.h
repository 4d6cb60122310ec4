#pragma once
// Reads the colour description of the Windows route from Media Foundation
// media types and samples.
#include <windows.h>
#include <mfobjects.h>

#include "capture/color_rules.h"
#include "capture/format_entry.h"

namespace gh {

// The colour description of a video media type whose samples arrive in the
// given layout. Attributes that are missing or cannot be read count as absent.
MediaTypeColor color_from_media_type(IMFMediaType* type, SourceFormat source);

// The field order that one sample states for itself; used when the type says
// that interlaced and progressive pictures are mixed.
Interlacing interlacing_of_sample(IMFSample* sample);

}  // namespace gh
