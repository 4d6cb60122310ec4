#pragma once
// The formats a card offers: the native media types of its first video stream.
#include <windows.h>
// windows.h first
#include <mfidl.h>
// mfidl.h before mfreadwrite.h, which uses its interfaces
#include <mfreadwrite.h>

#include <vector>

#include "capture/format_entry.h"

namespace gh {

// Every native media type of the reader's first video stream, in the reader's
// order (at most 2000). Types whose subtype or frame size cannot be read are
// left out; a type without a frame rate gets 0/0.
std::vector<FormatEntry> list_native_formats(IMFSourceReader* reader);

}  // namespace gh
