// "--vergleich": the direct route against the Windows route on the same card.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/startup_win.h"
#include "base/clock.h"
#include "base/event.h"
#include "capture/capture_shared.h"
#include "capture/capture_thread_win.h"
#include "diag/console_out_win.h"
#include "diag/diagnostics_win.h"
#include "diag/route_pairing.h"
#include "ui/context_menu.h"

namespace gh {
namespace {

constexpr DWORD kDirectWarmUpMs = 1500;
constexpr DWORD kWindowsWarmUpMs = 2500;
constexpr int kMeasureSeconds = 10;
constexpr DWORD kWaitMs = 100;

struct RouteSide {
  std::shared_ptr<AutoResetEvent> ready;
  std::shared_ptr<CaptureShared> shared;
  std::optional<CaptureThreadHandle> thread;
  std::vector<PictureRecord> pictures;
};

bool make_side(RouteSide& side) {
  side.ready = AutoResetEvent::create();
  if (!side.ready) return false;
  side.shared = std::make_shared<CaptureShared>(side.ready);
  return true;
}

void start_side(RouteSide& side, Route route) {
  DWORD error = 0;
  side.thread = start_capture_thread(CaptureStart{side.shared, std::nullopt, {}, 60.0, route}, error);
}

// Takes the newest picture of one route, if any, and keeps its fingerprint.
void take_picture(RouteSide& side) {
  std::optional<Frame> frame = take_frame(*side.shared);
  if (!frame) return;
  side.pictures.push_back(
      {frame->captured_at, fingerprint(frame->format, frame->width, frame->height, frame->data.data(), frame->data.size())});
  recycle_buffer(*side.shared, std::move(frame->data));
}

std::optional<std::string> label_of(const CaptureStatus& status) {
  if (!status.format) return std::nullopt;
  return format_label(*status.format, Language::English);
}

}  // namespace

int run_comparison() {
  const int64_t frequency = perf_counter_frequency();
  RouteSide direct, windows;
  if (!make_side(direct) || !make_side(windows)) {
    show_fatal_message(L"Ereignis: " + std::to_wstring(GetLastError()));
    return 1;
  }
  start_side(direct, Route::DirectOnly);
  Sleep(kDirectWarmUpMs);
  start_side(windows, Route::WindowsOnly);
  Sleep(kWindowsWarmUpMs);

  direct.pictures.reserve(kMeasureSeconds * 250);
  windows.pictures.reserve(kMeasureSeconds * 250);
  std::optional<float> latency_ms;
  const HANDLE events[2] = {static_cast<HANDLE>(direct.ready->native_handle()),
                            static_cast<HANDLE>(windows.ready->native_handle())};
  const Instant start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(kMeasureSeconds)) {
    WaitForMultipleObjects(2, events, FALSE, kWaitMs);
    take_picture(direct);
    take_picture(windows);
    std::lock_guard lock(direct.shared->status_mutex);
    if (direct.shared->status.latency_ms) latency_ms = direct.shared->status.latency_ms;
  }

  const CaptureStatus a = copy_status(*direct.shared);
  const CaptureStatus b = copy_status(*windows.shared);
  write_report_line(route_line("Direktweg", a.direct, label_of(a), a.measured_rate, direct.pictures.size()));
  write_report_line(route_line("Windows-Weg", b.direct, label_of(b), b.measured_rate, windows.pictures.size()));
  if (latency_ms) write_report_line(direct_latency_line(*latency_ms));
  write_report_line(pairing_line(pair_pictures(direct.pictures, windows.pictures, frequency)));

  if (windows.thread) windows.thread->stop();
  if (direct.thread) direct.thread->stop();
  return 0;
}

}  // namespace gh
