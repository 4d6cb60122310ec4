#pragma once
// The two layouts a screenshot is written in, made from the read-back
// picture (rows top to bottom, no gaps, each pixel B, G, R, A): 24-bit rows
// for the PNG encoder, and the device-independent bitmap of the clipboard.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gh {

// 24-bit B, G, R, rows top to bottom, 3 * width bytes each: every fourth
// byte of bgra dropped. bgra holds width * height * 4 bytes.
std::vector<uint8_t> bgra_to_bgr(const uint8_t* bgra, uint32_t width, uint32_t height);

// Bytes of one bitmap row: 3 * width rounded up to a multiple of 4.
size_t dib_stride(uint32_t width);

// The clipboard's CF_DIB block: a 40-byte BITMAPINFOHEADER followed by
// dib_stride(width) * height bytes of pixels.
size_t clipboard_dib_size(uint32_t width, uint32_t height);

// Writes the block into out (clipboard_dib_size bytes): the header (40,
// width, height positive for bottom-up rows, 1 plane, 24 bits, no
// compression, the image size, zero resolution and colour counts), then the
// rows from the last picture row to the first, each B, G, R per pixel and
// zero-padded to the stride.
void write_clipboard_dib(const uint8_t* bgra, uint32_t width, uint32_t height, uint8_t* out);

}  // namespace gh
