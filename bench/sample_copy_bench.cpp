// The sample copy against plain memcpy of the same number of bytes, side by
// side: for each picture size and layout, "copy/..." is copy_sample into a
// pooled (already large enough) buffer and "memcpy/..." copies the frame's
// byte count between two buffers. I420 is also measured against a hand-written
// SSE2 interleave ("sse2/..."), the yardstick for the plain loop.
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

struct Sample {
  std::vector<uint8_t> memory;
  SampleRows rows;
  size_t frame_bytes;
};

bool planar(SourceFormat f) {
  return f == SourceFormat::Nv12 || f == SourceFormat::P010 || f == SourceFormat::I420 ||
         f == SourceFormat::Yv12;
}

Sample make_sample(const Case& c, uint32_t width, uint32_t height) {
  Sample s;
  const auto row = static_cast<int32_t>(source_row_bytes(c.format, width));
  const int32_t pitch = row + c.pitch_extra;
  // Padded like a driver that aligns the luma plane: 1080 → 1088, 2160 → 2176.
  const uint64_t luma_rows = height + c.luma_rows_extra * (height / 1080);
  const uint64_t rows = planar(c.format) ? luma_rows + luma_rows / 2 : height;
  s.memory.resize(static_cast<size_t>(rows * static_cast<uint64_t>(pitch)));
  for (size_t i = 0; i < s.memory.size(); ++i) s.memory[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  s.rows = SampleRows{s.memory.data(), s.memory.size(), c.bottom_up ? -pitch : pitch};
  s.frame_bytes = frame_byte_size(frame_format_of(c.format), width, height);
  return s;
}

void bench_copy(benchmark::State& state, Case c, uint32_t width, uint32_t height) {
  const Sample s = make_sample(c, width, height);
  // Primed like a pooled buffer in steady state: already at the frame's size.
  std::vector<uint8_t> out;
  copy_sample(s.rows, c.format, width, height, out);
  for (auto _ : state) {
    if (!copy_sample(s.rows, c.format, width, height, out)) state.SkipWithError("copy refused");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.frame_bytes));
}

void bench_memcpy(benchmark::State& state, Case c, uint32_t width, uint32_t height) {
  const Sample s = make_sample(c, width, height);
  std::vector<uint8_t> out(s.frame_bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), s.memory.data(), s.frame_bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.frame_bytes));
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

void bench_sse2(benchmark::State& state, Case c, uint32_t width, uint32_t height) {
  const Sample s = make_sample(c, width, height);
  std::vector<uint8_t> out(s.frame_bytes);
  for (auto _ : state) {
    sse2_i420_to_nv12(s.memory.data(), width, height, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.frame_bytes));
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
  for (const auto& size : sizes) {
    for (const Case& c : kCases) {
      const std::string tail =
          std::string(c.name) + "/" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
      const uint32_t w = size[0], h = size[1];
      configure(benchmark::RegisterBenchmark(("copy/" + tail).c_str(), bench_copy, c, w, h));
      configure(benchmark::RegisterBenchmark(("memcpy/" + tail).c_str(), bench_memcpy, c, w, h));
#if defined(__SSE2__)
      if (c.format == SourceFormat::I420) {
        configure(benchmark::RegisterBenchmark(("sse2/" + tail).c_str(), bench_sse2, c, w, h));
      }
#endif
    }
  }
  return true;
}

const bool registered = register_all();

}  // namespace
}  // namespace gh
