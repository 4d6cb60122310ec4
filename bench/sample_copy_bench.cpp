// The sample copy against plain memcpy of the same number of bytes, side by
// side: for each picture size and layout, "copy/..." is copy_sample into a
// pooled (already large enough) buffer and "memcpy/..." copies the frame's
// byte count between two buffers. I420 is also measured against a hand-written
// SSE2 interleave ("sse2/..."), the yardstick for the plain loop.
//
// Those reuse one buffer pair, which for 1080p stays in the last-level cache:
// they measure the cache. The "-cold" variants ("copy-cold/...") are the live
// case, where the card wrote the sample and the frame buffer was last touched
// frames ago: they rotate through a ring of sample and frame buffers several
// times the size of the largest cache, so that every copy reads and writes
// main memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "capture/sample_copy.h"

namespace gh {
namespace {

struct Case {
  const char* name;
  SourceFormat format;
  uint32_t luma_rows_extra;  // padding rows of the luma plane
  int32_t pitch_extra;       // bytes beyond the row
  bool bottom_up;
};

constexpr Case kCases[] = {
    {"NV12", SourceFormat::Nv12, 0, 0, false},
    {"NV12-pitch+128", SourceFormat::Nv12, 0, 128, false},
    {"NV12-padded", SourceFormat::Nv12, 8, 0, false},
    {"P010", SourceFormat::P010, 0, 0, false},
    {"YUY2", SourceFormat::Yuy2, 0, 0, false},
    {"RGB32", SourceFormat::Rgb32, 0, 0, false},
    {"RGB32-bottom-up", SourceFormat::Rgb32, 0, 0, true},
    {"I420", SourceFormat::I420, 0, 0, false},
};

bool planar(SourceFormat f) {
  return f == SourceFormat::Nv12 || f == SourceFormat::P010 || f == SourceFormat::I420 ||
         f == SourceFormat::Yv12;
}

// The memory of one sample as a driver lays it out.
struct Layout {
  size_t bytes;  // of the driver's buffer
  int32_t pitch;
  size_t frame_bytes;
};

Layout layout_of(const Case& c, uint32_t width, uint32_t height) {
  const auto row = static_cast<int32_t>(source_row_bytes(c.format, width));
  const int32_t pitch = row + c.pitch_extra;
  // Padded like a driver that aligns the luma plane: 1080 → 1088, 2160 → 2176.
  const uint64_t luma_rows = height + c.luma_rows_extra * (height / 1080);
  const uint64_t rows = planar(c.format) ? luma_rows + luma_rows / 2 : height;
  return {static_cast<size_t>(rows * static_cast<uint64_t>(pitch)), pitch,
          frame_byte_size(frame_format_of(c.format), width, height)};
}

// Reads and writes that miss every cache level: a footprint of eight times
// the largest cache, and never less than 256 MiB (in case the machine does
// not say).
size_t cold_footprint_bytes() {
  size_t largest = 0;
  for (const auto& cache : benchmark::CPUInfo::Get().caches) {
    largest = std::max(largest, static_cast<size_t>(std::max(cache.size, 0)));
  }
  return std::max(size_t{256} << 20, 8 * largest);
}

// Buffer rings, kept from one benchmark to the next so that each is filled
// (and its pages mapped) once rather than for every repetition. Sources are
// slices of one arena, each starting on its own page like a driver's buffer.
class Rings {
 public:
  static Rings& get() {
    static Rings rings;
    return rings;
  }

  // `count` sources of `bytes` each, filled with a pattern.
  std::vector<const uint8_t*> sources(size_t bytes, size_t count) {
    const size_t stride = (bytes + kPage - 1) / kPage * kPage;
    if (arena_.size() < stride * count) {
      const size_t filled = arena_.size();
      arena_.resize(stride * count);
      for (size_t i = filled; i < arena_.size(); ++i)
        arena_[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    }
    std::vector<const uint8_t*> out;
    for (size_t k = 0; k < count; ++k) out.push_back(arena_.data() + k * stride);
    return out;
  }

  // `count` frame buffers; their contents are whatever the last user left.
  std::vector<std::vector<uint8_t>>& frames(size_t count) {
    if (frames_.size() < count) frames_.resize(count);
    return frames_;
  }

 private:
  static constexpr size_t kPage = 4096;
  std::vector<uint8_t> arena_;
  std::vector<std::vector<uint8_t>> frames_;
};

// How many sample/frame pairs one benchmark rotates through: one when hot,
// enough to fill the cold footprint otherwise.
size_t ring_size(const Layout& l, bool cold) {
  if (!cold) return 1;
  return std::max<size_t>(2, cold_footprint_bytes() / (l.bytes + l.frame_bytes) + 1);
}

SampleRows rows_at(const uint8_t* source, const Layout& l, bool bottom_up) {
  return SampleRows{source, l.bytes, bottom_up ? -l.pitch : l.pitch};
}

// `count` frame buffers at the frame's size.
std::vector<std::vector<uint8_t>>& sized_frames(size_t count, size_t frame_bytes) {
  std::vector<std::vector<uint8_t>>& frames = Rings::get().frames(count);
  for (size_t k = 0; k < count; ++k) frames[k].resize(frame_bytes);
  return frames;
}

// Times copy(k) from source k into frame k, one a pass and round the ring of
// n, and reports the frame bytes per second and the ring's size.
template <typename Copy>
void time_ring(benchmark::State& state, const Layout& l, size_t n,
               std::vector<std::vector<uint8_t>>& frames, Copy copy) {
  size_t k = 0;
  for (auto _ : state) {
    copy(k);
    benchmark::DoNotOptimize(frames[k].data());
    benchmark::ClobberMemory();
    k = k + 1 == n ? 0 : k + 1;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * l.frame_bytes));
  state.counters["ring"] = static_cast<double>(n);
}

void bench_copy(benchmark::State& state, Case c, uint32_t width, uint32_t height, bool cold) {
  const Layout l = layout_of(c, width, height);
  const size_t n = ring_size(l, cold);
  const std::vector<const uint8_t*> sources = Rings::get().sources(l.bytes, n);
  std::vector<std::vector<uint8_t>>& frames = Rings::get().frames(n);
  // Primed like pooled buffers in steady state: already at the frame's size.
  for (size_t k = 0; k < n; ++k) {
    copy_sample(rows_at(sources[k], l, c.bottom_up), c.format, width, height, frames[k]);
  }
  time_ring(state, l, n, frames, [&](size_t k) {
    if (!copy_sample(rows_at(sources[k], l, c.bottom_up), c.format, width, height, frames[k])) {
      state.SkipWithError("copy refused");
    }
  });
}

// The frame's byte count from the start of the sample, contiguous.
void bench_memcpy(benchmark::State& state, Case c, uint32_t width, uint32_t height, bool cold) {
  const Layout l = layout_of(c, width, height);
  const size_t n = ring_size(l, cold);
  const std::vector<const uint8_t*> sources = Rings::get().sources(l.bytes, n);
  std::vector<std::vector<uint8_t>>& frames = sized_frames(n, l.frame_bytes);
  time_ring(state, l, n, frames,
            [&](size_t k) { std::memcpy(frames[k].data(), sources[k], l.frame_bytes); });
}

#if defined(__SSE2__)
// I420 → NV12 with explicit 16-byte unpacks: luma by memcpy, chroma rows 16
// samples at a time.
void sse2_i420_to_nv12(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
  const size_t w = width, h = height, cw = w / 2, ch = h / 2;
  std::memcpy(dst, src, w * h);
  const uint8_t* cb = src + w * h;
  const uint8_t* cr = cb + cw * ch;
  uint8_t* uv = dst + w * h;
  for (size_t y = 0; y < ch; ++y) {
    const uint8_t* u = cb + y * cw;
    const uint8_t* v = cr + y * cw;
    uint8_t* d = uv + y * 2 * cw;
    size_t x = 0;
    for (; x + 16 <= cw; x += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), _mm_unpacklo_epi8(a, b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x + 16), _mm_unpackhi_epi8(a, b));
    }
    for (; x < cw; ++x) {
      d[2 * x] = u[x];
      d[2 * x + 1] = v[x];
    }
  }
}

void bench_sse2(benchmark::State& state, Case c, uint32_t width, uint32_t height, bool cold) {
  const Layout l = layout_of(c, width, height);
  const size_t n = ring_size(l, cold);
  const std::vector<const uint8_t*> sources = Rings::get().sources(l.bytes, n);
  std::vector<std::vector<uint8_t>>& frames = sized_frames(n, l.frame_bytes);
  time_ring(state, l, n, frames,
            [&](size_t k) { sse2_i420_to_nv12(sources[k], width, height, frames[k].data()); });
}
#endif

// The machine these run on is shared, so the fastest of several repetitions
// is the figure to compare.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void configure(benchmark::internal::Benchmark* b) {
  b->Repetitions(7)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true)->MinTime(0.05);
}

bool register_all() {
  const uint32_t sizes[][2] = {{1920, 1080}, {3840, 2160}};
  for (const bool cold : {false, true}) {
    const std::string temperature = cold ? "-cold/" : "/";
    for (const auto& size : sizes) {
      for (const Case& c : kCases) {
        const std::string tail = temperature + c.name + "/" + std::to_string(size[0]) + "x" +
                                 std::to_string(size[1]);
        const uint32_t w = size[0], h = size[1];
        configure(benchmark::RegisterBenchmark(("copy" + tail).c_str(), bench_copy, c, w, h, cold));
        configure(
            benchmark::RegisterBenchmark(("memcpy" + tail).c_str(), bench_memcpy, c, w, h, cold));
#if defined(__SSE2__)
        if (c.format == SourceFormat::I420) {
          configure(
              benchmark::RegisterBenchmark(("sse2" + tail).c_str(), bench_sse2, c, w, h, cold));
        }
#endif
      }
    }
  }
  return true;
}

const bool registered = register_all();

}  // namespace
}  // namespace gh
