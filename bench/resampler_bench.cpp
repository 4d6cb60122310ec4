// The resampler's cost per 10 ms packet of 48 kHz stereo float, the shape the
// sound path feeds it: sound at a ratio off 1 (the drift control's usual
// case), and digital silence, which a card without signal or an unused input
// delivers for hours.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/resampler.h"

namespace gh {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kPacket = 480;
constexpr uint32_t kChannels = 2;

void run(benchmark::State& state, bool silent) {
  std::optional<Resampler> r =
      Resampler::create(SampleFormat{SampleType::Float32, kChannels, kRate}, 0.005);
  if (!r) {
    state.SkipWithError("no resampler");
    return;
  }
  r->set_ratio(1.0012);
  std::vector<float> in(static_cast<size_t>(kPacket) * kChannels, 0.0f);
  if (!silent) {
    for (size_t i = 0; i < in.size(); ++i)
      in[i] = 0.5f * std::sin(static_cast<float>(i / kChannels) * 0.13f);
  }
  std::vector<float> out(static_cast<size_t>(r->max_output_frames(kPacket)) * kChannels);
  for (auto _ : state) {
    benchmark::DoNotOptimize(r->process(reinterpret_cast<const uint8_t*>(in.data()), kPacket,
                                        reinterpret_cast<uint8_t*>(out.data())));
    benchmark::ClobberMemory();
  }
  // 100 packets make a second of sound: the time per packet in microseconds
  // is the share of a core in hundredths of a percent.
  state.SetItemsProcessed(state.iterations());
}

void BM_ResamplerSound(benchmark::State& state) {
  run(state, false);
}
void BM_ResamplerSilence(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_ResamplerSound);
BENCHMARK(BM_ResamplerSilence);

}  // namespace
}  // namespace gh
