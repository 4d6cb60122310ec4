// Measures the drift control under Wine. For each input clock (0.1 % fast,
// 0.1 % slow, 0.01 % fast, exact: frames written into a pipe source declared
// as 48 000 Hz, paced by the machine's clock) a known noise plays through
//   program - glasshound.exe with the test source as the card
//   streams - the same capture and render streams driven by a loop here,
//             whose queue and ratio are read after every burst
// and each output's recording is located 5 ms at a time in the noise
// (tests/support/sound_drift.py): drops, gaps over 2 ms, the queue's range
// against its target and the ratio's range, all after 10 s of
// settling (the queue also as the drift control smooths it); the
// allocations of steady-state bursts. Then the delay through
// the program against PulseAudio's loopback over several separate starts of
// the program (bench/audio_delay.py).
//
//   ./dev exec wine build/windows/tests/audio_drift_measure.exe [seconds_per_clock] [starts]
#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "audio/drift_control.h"
#include "audio/endpoints_win.h"
#include "audio/wasapi_streams_win.h"
#include "measure_support_win.h"
#include "support/test_files_win.h"
#include "support/unix_sound_win.h"

namespace gh {
namespace {

using bench::close_program;
using bench::id_named;
using bench::start_program;
using bench::thread_allocations;
using test::PulseModule;

const std::string kScripts = GLASSHOUND_SOURCE_DIR;

// The loudest 50 ms of what a sink plays in the next half second.
double sink_rms(const std::string& sink) {
  const test::SinkRecording r = test::record_next(sink, 0.5);
  return r.delivered ? test::loudest_rms(r.samples, 4800) : 0.0;
}

bool wait_for(const std::string& sink, double rms, ULONGLONG timeout_ms) {
  const ULONGLONG until = GetTickCount64() + timeout_ms;
  while (GetTickCount64() < until)
    if (sink_rms(sink) > rms) return true;
  return false;
}

struct Clock {
  const char* name;
  double frames_per_s;
};

struct Paths {
  std::string source, fifo, card;              // the input
  std::string program_sink, streams_sink, loop_sink;  // PulseAudio names
  std::string program_id, streams_id;          // Windows identifiers
};

void measure_clock(const Clock& clock, const Paths& p, const std::string& input_id, double seconds) {
  // PulseAudio's own passthrough alongside: what this machine's load does
  // to sound that no program of ours touches.
  std::optional<PulseModule> loopback = PulseModule::load("module-loopback source=" + p.source + " sink=" +
                                                          p.loop_sink +
                                                          " latency_msec=20 source_dont_move=true sink_dont_move=true");
  const std::string raw_loop = test::unix_temp_path("-loop.raw");
  const std::string go = test::unix_temp_path(".go");
  const std::string raw_program = test::unix_temp_path("-program.raw");
  const std::string raw_streams = test::unix_temp_path("-streams.raw");
  char args[160];
  std::snprintf(args, sizeof args, " %.1f %.1f 1848 ", clock.frames_per_s, seconds);
  std::optional<test::UnixJob> writer =
      test::UnixJob::start("python3 " + kScripts + "/tests/support/sound_drift.py write " + p.fifo + args + go);
  const test::TempFolder folder;
  const std::optional<PROCESS_INFORMATION> program = start_program(folder, p.card, p.program_id);
  AudioShared shared(1.0f, false);
  AudioDevices::Opened streams = WasapiStreams::open(AudioEndpoint{input_id, ""}, p.streams_id, 0);
  if (!writer || !program || !streams.streams) {
    std::printf("%s: could not start (0x%08lx)\n", clock.name, static_cast<unsigned long>(streams.hresult));
    if (program) close_program(*program);
    return;
  }
  auto* s = static_cast<WasapiStreams*>(streams.streams.get());
  const auto pump = [&](ULONGLONG ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (GetTickCount64() < until)
      if (s->wait_for_packets(50).wait == AudioStreams::Wait::Packet) s->copy_burst(shared);
  };
  // The tone first: both outputs play.
  bool playing = false;
  for (int i = 0; i < 40 && !playing; ++i) {
    pump(300);
    playing = sink_rms(p.program_sink) > 1000.0;
  }
  pump(500);
  std::optional<test::UnixJob> rec_program = test::record_sink(p.program_sink, raw_program, seconds + 20.0);
  std::optional<test::UnixJob> rec_streams = test::record_sink(p.streams_sink, raw_streams, seconds + 20.0);
  std::optional<test::UnixJob> rec_loop = test::record_sink(p.loop_sink, raw_loop, seconds + 20.0);
  pump(1500);
  test::write_file(test::wine_path(go), "go");
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG steady_from = start + 500 + 10000;  // the half second of silence, then 10 s of settling
  float queue_lo = 1e9f, queue_hi = -1e9f;
  double ratio_lo = 2.0, ratio_hi = 0.0, queue_sum = 0.0;
  float level_lo = 1e9f, level_hi = -1e9f;  // the smoothed queue the drift control holds
  uint64_t readings = 0, bursts = 0, allocations = 0;
  while (!writer->wait(0) && GetTickCount64() - start < static_cast<ULONGLONG>(seconds * 1000) + 30000) {
    if (s->wait_for_packets(50).wait != AudioStreams::Wait::Packet) continue;
    const uint64_t before = thread_allocations();
    const AudioStreams::Burst b = s->copy_burst(shared);
    if (GetTickCount64() < steady_from || !b.ok) continue;
    allocations += thread_allocations() - before;
    ++bursts;
    queue_lo = std::min(queue_lo, b.buffer_ms);
    queue_hi = std::max(queue_hi, b.buffer_ms);
    queue_sum += b.buffer_ms;
    ++readings;
    level_lo = std::min(level_lo, s->drift_level_ms());
    level_hi = std::max(level_hi, s->drift_level_ms());
    ratio_lo = std::min(ratio_lo, s->drift_ratio());
    ratio_hi = std::max(ratio_hi, s->drift_ratio());
  }
  const uint64_t discontinuities = s->capture_discontinuities();
  pump(1000);
  rec_program->stop();
  rec_streams->stop();
  rec_loop->stop();
  loopback.reset();
  close_program(*program);
  streams.streams.reset();
  for (const auto& [what, raw] : {std::pair{"program", raw_program}, std::pair{"streams", raw_streams}, std::pair{"loopback", raw_loop}}) {
    char la[64];
    std::snprintf(la, sizeof la, " %.1f 1848 10", seconds);
    const auto r = test::run_unix_shell(
        "python3 " + kScripts + "/tests/support/sound_drift.py locate " + raw + la + "; rm -f " + raw, 300000);
    std::printf("%s %s: %s", clock.name, what, r ? r->output.c_str() : "locating did not end\n");
  }
  std::printf("%s streams: queue %.1f..%.1f ms (mean %.1f, target %.0f; smoothed %.1f..%.1f), "
              "ratio %.5f..%.5f, capture discontinuities %llu, allocations in %llu steady bursts: %llu\n",
              clock.name, queue_lo, queue_hi, readings ? queue_sum / static_cast<double>(readings) : 0.0,
              static_cast<double>(kDriftTargetMs), level_lo, level_hi, ratio_lo, ratio_hi,
              static_cast<unsigned long long>(discontinuities),
              static_cast<unsigned long long>(bursts), static_cast<unsigned long long>(allocations));
  std::fflush(stdout);
  test::run_unix_shell("rm -f " + go);
}

int run(double seconds, int starts) {
  const std::string tag = test::unique_tag();
  const std::string card_key = "Testquelle Drift" + tag;
  Paths p;
  p.fifo = test::unix_temp_path(".fifo");
  p.source = "gh_d_in_" + tag;
  p.card = "USB Grabber (" + card_key + ")";
  p.program_sink = "gh_d_program_" + tag;
  p.streams_sink = "gh_d_streams_" + tag;
  p.loop_sink = "gh_d_loop_" + tag;
  const std::string& loop_sink = p.loop_sink;
  std::vector<std::optional<PulseModule>> modules;
  modules.push_back(test::load_null_sink(p.program_sink, "Drift program " + tag));
  modules.push_back(test::load_null_sink(p.streams_sink, "Drift streams " + tag));
  modules.push_back(test::load_null_sink(loop_sink, "Drift loopback " + tag));
  modules.push_back(test::load_pipe_source(p.source, "Line In (" + card_key + ")", p.fifo));
  for (const auto& m : modules)
    if (!m) {
      std::fprintf(stderr, "pactl could not make the devices\n");
      return 1;
    }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::vector<AudioEndpoint> outputs = list_endpoints(eRender);
  const std::vector<AudioEndpoint> inputs = list_endpoints(eCapture);
  p.program_id = id_named(outputs, "Drift program " + tag);
  p.streams_id = id_named(outputs, "Drift streams " + tag);
  const std::string input_id = id_named(inputs, "Line In (" + card_key + ")");
  if (p.program_id.empty() || p.streams_id.empty() || input_id.empty()) {
    std::fprintf(stderr, "the devices are not listed\n");
    return 1;
  }
  std::printf("%.0f s of noise per clock, located after 10 s of settling\n", seconds);
  const Clock clocks[] = {{"+0.1%", 48048.0}, {"-0.1%", 47952.0}, {"+0.01%", 48004.8}, {"exact", 48000.0}};
  for (const Clock& c : clocks) measure_clock(c, p, input_id, seconds);

  // The delay: clicks through the program and through the loopback at once.
  std::optional<PulseModule> loopback = PulseModule::load("module-loopback source=" + p.source + " sink=" +
                                                          loop_sink +
                                                          " latency_msec=1 source_dont_move=true sink_dont_move=true");
  for (int i = 0; i < starts; ++i) {
    std::optional<test::UnixJob> tone =
        test::write_tone(p.fifo, 1000.0, 8000, 600.0);  // until the clicks take over the pipe
    const test::TempFolder folder;
    const std::optional<PROCESS_INFORMATION> program = start_program(folder, p.card, p.program_id);
    const bool heard = program && tone && wait_for(p.program_sink, 1000.0, 20000);
    if (heard) Sleep(10000);  // settling, the tone still playing
    if (tone) tone->stop();
    if (!heard) {
      std::printf("start %d: no sound\n", i + 1);
      if (program) close_program(*program);
      continue;
    }
    const auto r = test::run_unix_shell("python3 " + kScripts + "/bench/audio_delay.py " + p.fifo + " 60 250 " +
                                            p.program_sink + " " + loop_sink,
                                        120000);
    std::printf("start %d:\n%s", i + 1, r ? r->output.c_str() : "the delay script did not end\n");
    std::fflush(stdout);
    close_program(*program);
  }
  return 0;
}

}  // namespace
}  // namespace gh

int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
  const double seconds = argc > 1 ? _wtof(argv[1]) : 120.0;
  const int starts = argc > 2 ? _wtoi(argv[2]) : 5;
  return gh::run(std::max(seconds, 20.0), std::max(starts, 0));
}
