#pragma once
// Copying one captured sample out of the driver's buffer into a frame buffer:
// rows tightly packed, top row first, planar 4:2:0 (I420, YV12) converted to
// NV12 on the way. The copy reads nothing outside the memory it is given and
// refuses a buffer that is too short instead of copying part of a picture.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/format_entry.h"
#include "capture/frame.h"

namespace gh {

// The memory of one sample. [data, data + size) is everything that may be
// read, whatever the sign of the pitch: the rows are always described from the
// lowest address up.
// - pitch > 0: the picture's top row starts at data, each next row pitch bytes
//   further on.
// - pitch < 0: the rows are stored bottom-up, so the top row is the last one in
//   memory, at data + (height - 1)·|pitch|, and each next row |pitch| bytes
//   lower. Only the packed layouts (YUY2, UYVY, RGB32) accept this.
struct SampleRows {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t pitch = 0;
};

// The frame layout a source layout is stored in.
PixelFormat frame_format_of(SourceFormat format);

// Bytes of one picture row (of the luma plane for the planar layouts).
size_t source_row_bytes(SourceFormat format, uint32_t width);

// The row at which the chroma plane of a semi-planar or planar buffer starts:
// the height of a luma plane padded to at most 64 rows beyond the picture when
// the buffer's length says so, otherwise the picture height.
uint64_t chroma_start_row(size_t size, uint32_t pitch, uint32_t height);

// The same for the planar layouts (I420, YV12), whose two chroma planes have
// half the pitch rounded up and half the rows rounded up.
uint64_t planar_chroma_start_row(size_t size, uint32_t pitch, uint32_t height);

// The rows of a locked 2-D buffer: the first picture row (top row), its signed
// pitch and the whole buffer. None when the rows cannot lie inside the buffer.
std::optional<SampleRows> rows_of_2d_buffer(const uint8_t* scanline0, int32_t pitch,
                                            const uint8_t* buffer_start, size_t buffer_length,
                                            uint32_t height);

// Fills out with the picture in the layout frame_format_of(format), exactly
// frame_byte_size bytes, keeping its capacity (a pooled buffer that already
// has the frame's size is written in place, without being cleared first).
// False when the memory is too short for the picture, the pitch is smaller
// than a row, the pitch is negative for a planar layout or the picture is
// empty; out is then empty.
bool copy_sample(const SampleRows& rows, SourceFormat format, uint32_t width, uint32_t height,
                 std::vector<uint8_t>& out);

}  // namespace gh
