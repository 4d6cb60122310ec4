#include "capture/sample_copy.h"

#include <algorithm>
#include <cstring>

namespace gh {
namespace {

// Neutral chroma, written where a source row holds fewer chroma bytes than
// the frame's row needs.
constexpr uint8_t kChromaFill = 128;

// Luma rows a chroma start may lie beyond the picture height.
constexpr uint64_t kMaxPaddedRows = 64;

struct Size {
  uint64_t w, h, cw, ch;
};
Size size_of(uint32_t width, uint32_t height) {
  const uint64_t w = width, h = height;
  return {w, h, w - w / 2, h - h / 2};
}

uint64_t magnitude(int32_t pitch) {
  return pitch < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(pitch))
                   : static_cast<uint64_t>(pitch);
}

// rows rows of n bytes packed at dst; the first source row starts at first,
// each next one pitch bytes on (a negative pitch walks towards lower
// addresses). One copy when the rows are contiguous.
uint8_t* copy_rows(uint8_t* dst, const uint8_t* first, int64_t pitch, size_t n, size_t rows) {
  if (pitch == static_cast<int64_t>(n)) {
    std::memcpy(dst, first, n * rows);
    return dst + n * rows;
  }
  for (size_t k = 0; k < rows; ++k, dst += n)
    std::memcpy(dst, first + static_cast<ptrdiff_t>(k) * pitch, n);
  return dst;
}

// A plain loop over restrict pointers, which the compilers turn into vector
// unpack instructions; measured as fast as hand-written SSE2.
void interleave(uint8_t* __restrict dst, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
                size_t count) {
  for (size_t i = 0; i < count; ++i) {
    dst[2 * i] = cb[i];
    dst[2 * i + 1] = cr[i];
  }
}

// The frame buffer at its exact size. A pooled buffer comes back from the
// consumer at the size of the last frame, so in steady state this neither
// allocates nor writes: every byte is written once, by the copy.
uint8_t* frame_memory(std::vector<uint8_t>& out, size_t total) {
  out.resize(total);
  return out.data();
}

// YUY2, UYVY, RGB32: one plane of h rows; the only layouts stored bottom-up.
bool copy_packed(const SampleRows& rows, uint64_t n, uint64_t h, size_t total,
                 std::vector<uint8_t>& out) {
  const uint64_t step = magnitude(rows.pitch);
  if (step < n || n + step * (h - 1) > rows.size) return false;
  const uint8_t* top = rows.pitch > 0 ? rows.data : rows.data + step * (h - 1);
  copy_rows(frame_memory(out, total), top, rows.pitch, n, h);
  return true;
}

// NV12, P010: h luma rows, then ch chroma rows starting at the (possibly
// padded) chroma start row, same pitch.
bool copy_semiplanar(const SampleRows& rows, uint64_t n, uint64_t chroma_row, const Size& s,
                     size_t total, std::vector<uint8_t>& out) {
  if (rows.pitch <= 0) return false;
  const uint64_t p = static_cast<uint64_t>(rows.pitch);
  if (p < n) return false;
  const uint64_t v =
      chroma_start_row(rows.size, static_cast<uint32_t>(p), static_cast<uint32_t>(s.h));
  const uint64_t c = std::min(p, chroma_row);
  if (c + p * (s.ch + v - 1) > rows.size) return false;
  uint8_t* dst = copy_rows(frame_memory(out, total), rows.data, rows.pitch, n, s.h);
  const uint8_t* chroma = rows.data + p * v;
  if (c == chroma_row) {
    copy_rows(dst, chroma, rows.pitch, c, s.ch);
    return true;
  }
  // Odd width with a pitch of exactly one luma row: the source row is short of
  // the last chroma sample, which stays neutral so that the rows stay aligned.
  for (uint64_t k = 0; k < s.ch; ++k, dst += chroma_row) {
    std::memcpy(dst, chroma + k * p, c);
    std::memset(dst + c, kChromaFill, chroma_row - c);
  }
  return true;
}

// I420 (Cb plane first), YV12 (Cr plane first) → NV12. Each chroma plane has
// half the pitch (rounded up, so that an odd pitch still holds a row of
// samples) and half the rows of the padded luma plane.
bool copy_planar(const SampleRows& rows, bool cb_first, const Size& s, size_t total,
                 std::vector<uint8_t>& out) {
  if (rows.pitch <= 0) return false;
  const uint64_t p = static_cast<uint64_t>(rows.pitch);
  if (p < s.w) return false;
  const uint64_t v =
      planar_chroma_start_row(rows.size, static_cast<uint32_t>(p), static_cast<uint32_t>(s.h));
  const uint64_t q = p - p / 2;
  const uint64_t plane = q * (v - v / 2);
  if (s.cw + q * (s.ch - 1) + p * v + plane > rows.size) return false;
  uint8_t* dst = copy_rows(frame_memory(out, total), rows.data, rows.pitch, s.w, s.h);
  const uint8_t* first = rows.data + p * v;
  const uint8_t* second = first + plane;
  const uint8_t* cb = cb_first ? first : second;
  const uint8_t* cr = cb_first ? second : first;
  for (uint64_t k = 0; k < s.ch; ++k, dst += 2 * s.cw) {
    interleave(dst, cb + k * q, cr + k * q, s.cw);
  }
  return true;
}

}  // namespace

PixelFormat frame_format_of(SourceFormat format) {
  switch (format) {
    case SourceFormat::P010:
      return PixelFormat::P010;
    case SourceFormat::Yuy2:
      return PixelFormat::Yuy2;
    case SourceFormat::Uyvy:
      return PixelFormat::Uyvy;
    case SourceFormat::Rgb32:
      return PixelFormat::Bgra;
    case SourceFormat::Nv12:
    case SourceFormat::I420:
    case SourceFormat::Yv12:
      break;
  }
  return PixelFormat::Nv12;
}

size_t source_row_bytes(SourceFormat format, uint32_t width) {
  const size_t w = width, cw = w - w / 2;
  switch (format) {
    case SourceFormat::P010:
      return 2 * w;
    case SourceFormat::Yuy2:
    case SourceFormat::Uyvy:
      return 4 * cw;
    case SourceFormat::Rgb32:
      return 4 * w;
    case SourceFormat::Nv12:
    case SourceFormat::I420:
    case SourceFormat::Yv12:
      break;
  }
  return w;
}

uint64_t chroma_start_row(size_t size, uint32_t pitch, uint32_t height) {
  if (pitch == 0) return height;
  // A buffer of r whole rows holds a luma plane of r / 1.5 rows.
  const uint64_t r = size / pitch;
  const uint64_t u = r / 3 * 2 + r % 3 * 2 / 3;
  return u > height && u <= height + kMaxPaddedRows ? u : height;
}

uint64_t planar_chroma_start_row(size_t size, uint32_t pitch, uint32_t height) {
  if (pitch == 0) return height;
  // A luma plane of v rows takes p·v bytes and each chroma plane q·⌈v/2⌉,
  // with q = ⌈p/2⌉. For an even pitch that is 1.5·p·v, as for the
  // semi-planar layouts; an odd pitch rounds the chroma rows up, which for a
  // pitch of 1 doubles them, so the 1.5 rule would find a taller luma plane
  // than there is. The tallest plane that fits is found for even and odd v.
  const uint64_t p = pitch, q = p - p / 2, pair = 2 * (p + q);
  const uint64_t even = size / pair * 2;
  const uint64_t odd = size >= p + 2 * q ? (size - p - 2 * q) / pair * 2 + 1 : 0;
  const uint64_t u = std::max(even, odd);
  return u > height && u <= height + kMaxPaddedRows ? u : height;
}

std::optional<SampleRows> rows_of_2d_buffer(const uint8_t* scanline0, int32_t pitch,
                                            const uint8_t* buffer_start, size_t buffer_length,
                                            uint32_t height) {
  // Compared as addresses: a first row outside the buffer must not be turned
  // into pointer arithmetic.
  const auto first = reinterpret_cast<uintptr_t>(scanline0);
  const auto start = reinterpret_cast<uintptr_t>(buffer_start);
  if (height == 0 || first < start || first - start > buffer_length) return std::nullopt;
  const uint64_t offset = first - start;
  if (pitch >= 0) return SampleRows{scanline0, static_cast<size_t>(buffer_length - offset), pitch};
  const uint64_t below = magnitude(pitch) * (height - 1);
  if (below > offset) return std::nullopt;
  const uint64_t bottom = offset - below;
  return SampleRows{buffer_start + bottom, static_cast<size_t>(buffer_length - bottom), pitch};
}

bool copy_sample(const SampleRows& rows, SourceFormat format, uint32_t width, uint32_t height,
                 std::vector<uint8_t>& out) {
  if (width == 0 || height == 0 || rows.data == nullptr) {
    out.clear();
    return false;
  }
  const Size s = size_of(width, height);
  const uint64_t n = source_row_bytes(format, width);
  const size_t total = frame_byte_size(frame_format_of(format), width, height);
  // Each routine checks everything before it sizes the buffer or copies, so a
  // refused sample costs neither a copy nor an allocation.
  bool ok = false;
  switch (format) {
    case SourceFormat::Yuy2:
    case SourceFormat::Uyvy:
    case SourceFormat::Rgb32:
      ok = copy_packed(rows, n, s.h, total, out);
      break;
    case SourceFormat::Nv12:
      ok = copy_semiplanar(rows, n, 2 * s.cw, s, total, out);
      break;
    case SourceFormat::P010:
      ok = copy_semiplanar(rows, n, 4 * s.cw, s, total, out);
      break;
    case SourceFormat::I420:
    case SourceFormat::Yv12:
      ok = copy_planar(rows, format == SourceFormat::I420, s, total, out);
      break;
  }
  if (!ok) out.clear();
  return ok;
}

}  // namespace gh
