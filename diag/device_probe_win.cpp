// "--probe": a report of the capture devices, the automatic choice and the
// sound inputs; with "--frames" five seconds of pictures from the chosen card.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/endpoint_pairing.h"
#include "audio/endpoints_win.h"
#include "base/clock.h"
#include "base/event.h"
#include "capture/capture_shared.h"
#include "capture/capture_thread_win.h"
#include "capture/device_choice.h"
#include "capture/device_list_win.h"
#include "capture/magewell_library_win.h"
#include "capture/magewell_records.h"
#include "diag/console_out_win.h"
#include "diag/diagnostics_win.h"
#include "diag/probe_lines.h"
#include "ui/context_menu.h"

namespace gh {
namespace {

constexpr int kFrameTestSeconds = 5;
constexpr uint32_t kFrameWaitMs = 200;

// The raw status shows the record's first 16 words.
constexpr size_t kRawStatusWords = 16;

void write_device_lines(const CaptureDevice& device) {
  write_report_line(probe_device_line(device.name, score_device(device.name)));
  write_report_line(probe_link_line(device.link));
  if (!is_magewell_pci(device.link) && !is_magewell_usb(device.link)) return;
  // One read of the card's status record gives both lines.
  const std::optional<SignalStatusBuffer> status = read_signal_status_record(magewell_library(), device.link);
  write_report_line(probe_raw_status_line(status ? std::optional(signal_status_words(*status, kRawStatusWords))
                                                 : std::nullopt));
  write_report_line(probe_signal_line(signal_probe_of(status).signal));
}

// Runs the capture thread on the automatic choice and reports what arrives.
void run_frame_test() {
  std::shared_ptr<AutoResetEvent> ready = AutoResetEvent::create();
  if (!ready) return;
  auto shared = std::make_shared<CaptureShared>(ready);
  DWORD error = 0;
  std::optional<CaptureThreadHandle> thread =
      start_capture_thread(CaptureStart{shared, std::nullopt, {}, 60.0, Route::Automatic}, error);

  const int64_t frequency = perf_counter_frequency();
  size_t count = 0;
  std::vector<double> intervals_ms;
  intervals_ms.reserve(kFrameTestSeconds * 300);
  std::optional<int64_t> previous;
  const Instant start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(kFrameTestSeconds)) {
    ready->wait(kFrameWaitMs);
    std::optional<Frame> frame = take_frame(*shared);
    if (!frame) continue;
    ++count;
    if (previous) intervals_ms.push_back(perf_counter_ms(*previous, frame->captured_at, frequency));
    previous = frame->captured_at;
    if (count == 1) {
      write_report_line(
          probe_first_picture_line(frame->format, frame->width, frame->height, frame->data.size(), frame->color));
    }
    recycle_buffer(*shared, std::move(frame->data));
  }

  const CaptureStatus status = copy_status(*shared);
  write_report_line(probe_state_line(status.state));
  if (status.format) {
    write_report_line(
        probe_format_line(format_label(*status.format, Language::English), status.formats.size(), status.signal, status.measured_rate));
  }
  write_report_line(probe_pixel_formats_line(status.formats));
  write_report_line(probe_interval_line(count, std::move(intervals_ms)));
  if (thread) thread->stop();
}

}  // namespace

int run_probe(bool capture_frames) {
  const std::vector<CaptureDevice> devices = enumerate_devices();
  for (const CaptureDevice& device : devices) write_device_lines(device);
  const std::optional<CaptureDevice> chosen = choose_device(devices, std::nullopt);
  write_report_line(probe_chosen_line(chosen ? std::optional<std::string>(chosen->name) : std::nullopt));
  for (const AudioEndpoint& input : list_endpoints(eCapture)) write_report_line(probe_sound_input_line(input.name));
  if (!chosen) return 0;
  const std::optional<AudioEndpoint> paired = pair_input(chosen->name, list_endpoints(eCapture));
  write_report_line(probe_paired_input_line(paired ? std::optional<std::string>(paired->name) : std::nullopt));
  if (capture_frames) run_frame_test();
  return 0;
}

}  // namespace gh
