#include "audio/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GH_COUNTS_ALLOCATIONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GH_COUNTS_ALLOCATIONS 1
#endif
#ifdef GH_COUNTS_ALLOCATIONS
#include <atomic>
// The sanitizer runtime's allocation hooks (its header is not installed with
// every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace gh {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kPacket = 480;

#ifdef GH_COUNTS_ALLOCATIONS
// Every malloc, calloc and realloc of the process (C code included), counted
// by the sanitizer's allocator.
std::atomic<uint64_t> g_allocations{0};
void count_allocation(const volatile void*, size_t) { ++g_allocations; }
void no_free(const volatile void*) {}
#endif

// A 1 kHz sine at 0.5 of full scale, as samples of type T, frames
// [first, first + frames), both channels alike.
template <typename T>
std::vector<T> sine(uint64_t first, uint32_t frames, uint32_t channels) {
  std::vector<T> out(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = 0.5 * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(first + i) / kRate);
    for (uint32_t c = 0; c < channels; ++c) {
      if constexpr (std::is_same_v<T, float>)
        out[static_cast<size_t>(i) * channels + c] = static_cast<float>(v);
      else
        out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
  }
  return out;
}

template <typename T>
double as_unit(T s) {
  if constexpr (std::is_same_v<T, float>)
    return s;
  else
    return s / 32767.0;
}

// Feeds `seconds` of the sine in 10 ms packets at the ratio; returns the
// first channel of everything that came out.
template <typename T>
std::vector<double> convert(Resampler& r, double seconds, uint32_t channels, uint64_t& in_frames) {
  std::vector<double> out;
  std::vector<T> buffer(static_cast<size_t>(r.max_output_frames(kPacket)) * channels);
  const uint32_t packets = static_cast<uint32_t>(seconds * kRate / kPacket);
  for (uint32_t p = 0; p < packets; ++p) {
    const std::vector<T> in = sine<T>(in_frames, kPacket, channels);
    in_frames += kPacket;
    const uint32_t n = r.process(reinterpret_cast<const uint8_t*>(in.data()), kPacket,
                                 reinterpret_cast<uint8_t*>(buffer.data()));
    EXPECT_LE(n, r.max_output_frames(kPacket));
    for (uint32_t i = 0; i < n; ++i) out.push_back(as_unit(buffer[static_cast<size_t>(i) * channels]));
  }
  return out;
}

// Where the signal rises through zero, interpolated between samples.
std::vector<double> rising_zeros(const std::vector<double>& s, size_t from) {
  std::vector<double> at;
  for (size_t i = from + 1; i < s.size(); ++i)
    if (s[i - 1] < 0.0 && s[i] >= 0.0) at.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
  return at;
}

struct RatioCase {
  std::string name;
  SampleType type;
  uint32_t channels;
  double ratio;
};

class ResamplerRatios : public testing::TestWithParam<RatioCase> {};

// Over 2 s, the frames that come out are the frames that went in times the
// ratio (within a frame, less the filter's fixed delay), and the sine comes
// out at its level, its period stretched by the ratio: 48 frames become
// 48 x ratio.
TEST_P(ResamplerRatios, MakesFramesByTheRatioAndKeepsTheTone) {
  const RatioCase& c = GetParam();
  std::optional<Resampler> r = Resampler::create(SampleFormat{c.type, c.channels, kRate}, 0.005);
  ASSERT_TRUE(r);
  uint64_t fed = 0;
  // One second at 1 first, then the ratio: a change on a running stream.
  const std::vector<double> first = c.type == SampleType::Float32 ? convert<float>(*r, 1.0, c.channels, fed)
                                                                    : convert<int16_t>(*r, 1.0, c.channels, fed);
  r->set_ratio(c.ratio);
  const uint64_t fed_before = fed;
  const std::vector<double> out = c.type == SampleType::Float32 ? convert<float>(*r, 2.0, c.channels, fed)
                                                                  : convert<int16_t>(*r, 2.0, c.channels, fed);
  EXPECT_NEAR(static_cast<double>(first.size()), 48000.0, 1.0) << "at ratio 1";
  EXPECT_NEAR(static_cast<double>(out.size()), static_cast<double>(fed - fed_before) * c.ratio, 1.5);

  const std::vector<double> zeros = rising_zeros(out, 480);  // after the change has passed the filter
  ASSERT_GT(zeros.size(), 1000u);
  const double period = (zeros.back() - zeros.front()) / static_cast<double>(zeros.size() - 1);
  EXPECT_NEAR(period, 48.0 * c.ratio, 0.002);
  double peak = 0.0;
  for (size_t i = 480; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_NEAR(peak, 0.5, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Ratios, ResamplerRatios,
                         testing::Values(RatioCase{"float_stereo_unity", SampleType::Float32, 2, 1.0},
                                         RatioCase{"float_stereo_faster", SampleType::Float32, 2, 1.004},
                                         RatioCase{"float_mono_slower", SampleType::Float32, 1, 0.997},
                                         RatioCase{"int16_stereo_unity", SampleType::Int16, 2, 1.0},
                                         RatioCase{"int16_stereo_slower", SampleType::Int16, 2, 0.996},
                                         RatioCase{"int16_six_channels_faster", SampleType::Int16, 6, 1.001}),
                         [](const testing::TestParamInfo<RatioCase>& param_info) { return param_info.param.name; });

// Ratios beyond the range given at creation are held at its ends.
TEST(Resampler, HoldsTheRatioInItsRange) {
  std::optional<Resampler> r = Resampler::create(SampleFormat{SampleType::Float32, 2, kRate}, 0.005);
  ASSERT_TRUE(r);
  r->set_ratio(1.02);
  EXPECT_DOUBLE_EQ(r->ratio(), 1.005);
  r->set_ratio(0.9);
  EXPECT_DOUBLE_EQ(r->ratio(), 0.995);
}

// Silence in (no data) is silence out, of the right length.
TEST(Resampler, NoDataIsSilence) {
  std::optional<Resampler> r = Resampler::create(SampleFormat{SampleType::Int16, 2, kRate}, 0.005);
  ASSERT_TRUE(r);
  std::vector<int16_t> out(static_cast<size_t>(r->max_output_frames(kPacket)) * 2, 123);
  uint32_t total = 0;
  for (int i = 0; i < 100; ++i) {
    const uint32_t n = r->process(nullptr, kPacket, reinterpret_cast<uint8_t*>(out.data()));
    for (uint32_t k = 0; k < n * 2; ++k) ASSERT_EQ(out[k], 0);
    total += n;
  }
  EXPECT_NEAR(total, 48000, 1);
}

// Digital silence once the filter has rung out, at a rate that stretches and
// at one that shrinks (a longer filter), in float and in 16-bit samples.
struct RestCase {
  std::string name;
  SampleType type;
  uint32_t channels;
  double ratio;
};

class ResamplerRest : public testing::TestWithParam<RestCase> {
 protected:
  // A resampler at the case's ratio, from rest.
  Resampler make() const {
    std::optional<Resampler> r = Resampler::create(SampleFormat{GetParam().type, GetParam().channels, kRate}, 0.005);
    EXPECT_TRUE(r);
    r->set_ratio(GetParam().ratio);
    return std::move(*r);
  }

  // The sine over [first, first + frames), or as many zero frames, in the
  // case's sample type.
  std::vector<uint8_t> samples(uint64_t first, uint32_t frames, bool silent) const {
    const RestCase& c = GetParam();
    const size_t bytes = static_cast<size_t>(frames) * c.channels * (c.type == SampleType::Float32 ? 4 : 2);
    std::vector<uint8_t> out(bytes, 0);
    if (silent) return out;
    if (c.type == SampleType::Float32) {
      const std::vector<float> s = sine<float>(first, frames, c.channels);
      std::memcpy(out.data(), s.data(), bytes);
    } else {
      const std::vector<int16_t> s = sine<int16_t>(first, frames, c.channels);
      std::memcpy(out.data(), s.data(), bytes);
    }
    return out;
  }

  // Feeds frames of sound or silence in packets of packet_frames; appends
  // every channel of what comes out to out, as units.
  void feed(Resampler& r, uint64_t& fed, uint32_t frames, bool silent, uint32_t packet_frames,
            std::vector<double>& out) const {
    const RestCase& c = GetParam();
    std::vector<uint8_t> buffer(static_cast<size_t>(r.max_output_frames(packet_frames)) * c.channels * 4);
    for (uint32_t done = 0; done < frames; done += packet_frames) {
      const uint32_t n = std::min(packet_frames, frames - done);
      const std::vector<uint8_t> in = samples(fed + done, n, silent);
      const uint32_t made = r.process(in.data(), n, buffer.data());
      EXPECT_LE(made, r.max_output_frames(n));
      append(buffer.data(), made, out);
    }
    fed += frames;
  }

  void append(const uint8_t* data, uint32_t frames, std::vector<double>& out) const {
    const RestCase& c = GetParam();
    for (size_t i = 0; i < static_cast<size_t>(frames) * c.channels; ++i) {
      if (c.type == SampleType::Float32) {
        float v;
        std::memcpy(&v, data + i * 4, 4);
        out.push_back(v);
      } else {
        int16_t v;
        std::memcpy(&v, data + i * 2, 2);
        out.push_back(as_unit(v));
      }
    }
  }
};

// Sound, then silence in small packets: what comes out is, sample for
// sample, what the filter makes of the whole stretch in one go, its ringing
// after the sound's end included; then only zeros while it rests.
TEST_P(ResamplerRest, RingsOutBeforeItRests) {
  const RestCase& c = GetParam();
  Resampler packets = make();
  uint64_t fed = 0;
  std::vector<double> out;
  feed(packets, fed, 4800, false, kPacket, out);
  EXPECT_FALSE(packets.at_rest());
  feed(packets, fed, 2400, true, 16, out);
  EXPECT_TRUE(packets.at_rest());

  Resampler whole = make();
  std::vector<double> reference;
  std::vector<uint8_t> in = samples(0, 4800, false);
  const std::vector<uint8_t> quiet = samples(0, 2400, true);
  in.insert(in.end(), quiet.begin(), quiet.end());
  std::vector<uint8_t> buffer(static_cast<size_t>(whole.max_output_frames(7200)) * c.channels * 4);
  append(buffer.data(), whole.process(in.data(), 7200, buffer.data()), reference);

  ASSERT_NEAR(static_cast<double>(out.size()), static_cast<double>(reference.size()), 2.0 * c.channels);
  const size_t compared = std::min(out.size(), reference.size());
  // The sound's last sample is where the ringing starts; it must be there.
  size_t last_sound = 0;
  for (size_t i = 0; i < compared; ++i)
    if (reference[i] != 0.0) last_sound = i;
  ASSERT_GT(last_sound, static_cast<size_t>(4800 * c.ratio) * c.channels);
  for (size_t i = 0; i < compared; ++i) ASSERT_EQ(out[i], reference[i]) << "sample " << i;
}

// Sound after a rest is the sound as the filter makes it from rest, bit for
// bit, and the frames made over sound, rest and sound again follow the ratio.
TEST_P(ResamplerRest, StartsAgainFromRest) {
  const RestCase& c = GetParam();
  Resampler r = make();
  uint64_t fed = 0;
  std::vector<double> out;
  feed(r, fed, 9600, false, kPacket, out);
  feed(r, fed, 48000 * 3, true, kPacket, out);
  ASSERT_TRUE(r.at_rest());
  const size_t rest_end = out.size();
  const uint64_t sound_from = fed;
  feed(r, fed, 24000, false, kPacket, out);
  EXPECT_FALSE(r.at_rest());
  EXPECT_NEAR(static_cast<double>(out.size() / c.channels), static_cast<double>(fed) * c.ratio, 2.0);

  Resampler fresh = make();
  uint64_t fresh_fed = sound_from;
  std::vector<double> reference;
  feed(fresh, fresh_fed, 24000, false, kPacket, reference);
  ASSERT_EQ(out.size() - rest_end, reference.size());
  for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(out[rest_end + i], reference[i]) << "sample " << i;
}

// At rest, long silence comes out as zeros whose count follows the ratio to
// the frame: the fraction of a frame is carried from call to call.
TEST_P(ResamplerRest, RestsAtTheRatio) {
  const RestCase& c = GetParam();
  Resampler r = make();
  uint64_t fed = 0;
  std::vector<double> out;
  feed(r, fed, 48000 * 10, true, kPacket, out);
  EXPECT_TRUE(r.at_rest());
  EXPECT_NEAR(static_cast<double>(out.size() / c.channels), 480000.0 * c.ratio, 1.0);
  for (double v : out) ASSERT_EQ(v, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResamplerRest,
                         testing::Values(RestCase{"float_stereo_faster", SampleType::Float32, 2, 1.004},
                                         RestCase{"int16_stereo_slower", SampleType::Int16, 2, 0.996},
                                         RestCase{"float_mono_slower", SampleType::Float32, 1, 0.995}),
                         [](const testing::TestParamInfo<RestCase>& param_info) { return param_info.param.name; });

// Converting and changing the ratio within its range, once it runs, takes
// no memory from the heap.
TEST(Resampler, AllocatesNothingOnceItRuns) {
#ifndef GH_COUNTS_ALLOCATIONS
  GTEST_SKIP() << "allocations are counted by the sanitizer's allocator";
#else
  std::optional<Resampler> r = Resampler::create(SampleFormat{SampleType::Float32, 2, kRate}, 0.005);
  ASSERT_TRUE(r);
  const std::vector<float> in = sine<float>(0, kPacket, 2);
  std::vector<float> out(static_cast<size_t>(r->max_output_frames(kPacket)) * 2);
  __sanitizer_install_malloc_and_free_hooks(count_allocation, no_free);
  const uint64_t before = g_allocations.load();
  for (int i = 0; i < 400; ++i) {
    // Across the whole range, through 1 and its ends.
    r->set_ratio(1.0 + 0.005 * std::sin(i * 0.05));
    r->process(reinterpret_cast<const uint8_t*>(in.data()), kPacket, reinterpret_cast<uint8_t*>(out.data()));
  }
  const uint64_t after = g_allocations.load();
  __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
  EXPECT_EQ(after - before, 0u);
#endif
}

}  // namespace
}  // namespace gh
