// The render thread "zeichnen": waits for frames and changes, converts each
// new frame once, and presents it as soon as the swap chain can take it, with
// one frame of latency at most. All graphics objects live here; after any
// graphics failure they are dropped and made again.
#include "render/render_thread_win.h"

#include <dxgi1_5.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/log_file_win.h"
#include "base/clock.h"
#include "base/com_apartment_win.h"
#include "render/convert_params.h"
#include "render/display_hdr_win.h"
#include "render/layout.h"
#include "render/overlay_hook_win.h"
#include "render/render_pass.h"
#include "render/render_stats.h"
#include "render/renderer_win.h"
#include "render/screenshot_readback_win.h"
#include "render/shader_constants.h"

namespace gh {
namespace {

using std::chrono::milliseconds;

constexpr DWORD kRetryCreationMs = 500;
constexpr auto kHdrCheckInterval = std::chrono::seconds(2);
constexpr auto kSignalPollInterval = milliseconds(250);

// What ended the wait of a pass.
enum class WaitOutcome { FrameReady, Wake, Latency, TimedOut, Failed };

// The description of the last uploaded frame, kept for converting it again.
struct FrameDescription {
  PixelFormat format = PixelFormat::Nv12;
  uint32_t width = 0;
  uint32_t height = 0;
  ColorInfo color;
  int64_t captured_at = 0;
};

// The picture in its rectangle of the back buffer, black around it. Under a
// picture that covers the whole buffer no black is ever seen: no clear then.
void draw_picture(Renderer& r) {
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const std::optional<ConvertParams>& params = r.passes.params();
  if (!params) {
    r.context->ClearRenderTargetView(r.back_buffer_view.Get(), black);
    return;
  }
  const PictureRect rect =
      layout_picture(r.width, r.height, *params, r.passes.picture_width(), r.passes.picture_height());
  const bool covered = covers_target(rect, r.width, r.height);
  if (!covered) r.context->ClearRenderTargetView(r.back_buffer_view.Get(), black);
  const bool drawn = r.passes.scale_picture(r.context.Get(), r.back_buffer_view.Get(), rect,
                                            output_mode_for(params->transfer, r.hdr_output), params->sharp);
  if (covered && !drawn) r.context->ClearRenderTargetView(r.back_buffer_view.Get(), black);
}

class RenderLoop {
 public:
  RenderLoop(const RenderThreadArgs& args, RenderSeam* seam)
      : args_(args),
        seam_(seam),
        view_(*args.view),
        capture_(*args.capture),
        frequency_(perf_counter_frequency()),
        log_(open_log()),
        delay_record_(open_delay_record()),
        hdr_check_(outputs_),
        stats_(Clock::now()) {
    stats_.keep_each_delay(delay_record_.has_value());
  }

  void run();

 private:
  WaitOutcome wait();
  bool ensure_renderer(const ClientSize& size);
  void drop_renderer();
  PictureSettings read_picture_settings();
  void take_and_convert(const PictureSettings& settings);
  void convert_new_frame(Frame frame, const PictureSettings& settings);
  void convert_last_frame(const PictureSettings& settings, bool second_field);
  bool check_output_mode();
  void update_colour_summary();
  void serve_screenshot_request();
  void poll_signal_state();
  void build_overlay_texts();
  bool draw_and_present(Instant wait_end);
  void publish_statistics(const ClientSize& size);

  const RenderThreadArgs& args_;
  RenderSeam* const seam_;  // none in the program
  ViewShared& view_;
  CaptureShared& capture_;
  const int64_t frequency_;
  std::optional<UniqueFile> log_;
  std::optional<UniqueFile> delay_record_;  // each shown picture's delay, for measuring

  std::unique_ptr<Renderer> renderer_;
  bool dirty_ = false;  // a picture or overlay change waits to be presented
  std::optional<Instant> second_field_deadline_;
  bool second_field_shown_ = false;  // the last conversion showed the second field
  std::optional<FrameDescription> last_frame_;
  std::optional<PictureSettings> converted_with_;  // the settings of the last conversion
  std::optional<ColourLineInputs> colour_line_inputs_;  // what the colour line was last made from
  bool picture_shown_ = false;  // a frame was converted on the current Renderer
  bool new_frame_ = false;      // a converted captured frame is not yet presented
  DxgiOutputDescriptions outputs_;
  HdrDisplayCheck hdr_check_;  // keeps the descriptions of outputs_ while they are current
  bool display_hdr_ = false;
  std::optional<Instant> last_hdr_check_;    // none: due at once
  std::optional<Instant> last_signal_poll_;  // none: due at once
  uint8_t signal_state_ = 255;
  std::vector<OverlayItem> overlay_items_;  // the overlay texts of this pass
  uint32_t overlay_dpi_ = 96;                // and the window's DPI they are drawn for
  // The overlay texts and the DPI they were drawn for at the last successful
  // Present on the current Renderer; none before the first.
  std::optional<std::pair<std::vector<OverlayItem>, uint32_t>> presented_overlay_;
  RenderStats stats_;
  ScreenshotWorkers screenshots_;  // workers still saving a screenshot
};

void RenderLoop::run() {
  for (;;) {
    // Wait for a frame, a change or, while something waits to be shown, a free buffer.
    const Instant wait_start = Clock::now();
    const WaitOutcome outcome = wait();
    const Instant wait_end = Clock::now();
    if (view_.quit.load()) break;
    if (args_.pass_hook) args_.pass_hook();
    // Whatever ended the wait, only a change of what is shown is presented:
    // a new or converted picture, another size or output mode, other overlay
    // texts (below), or the window asking to be painted again.
    if (view_.repaint_requested.exchange(false) || outcome == WaitOutcome::Failed) dirty_ = true;
    const bool latency_ended_wait = outcome == WaitOutcome::Latency;
    ClientSize size = view_.copy_client();
    size.width = std::max<uint32_t>(size.width, 1);
    size.height = std::max<uint32_t>(size.height, 1);
    stats_.add_wait(wait_end - wait_start);
    if (!ensure_renderer(size)) {
      Sleep(kRetryCreationMs);
      continue;
    }
    if (size.width != renderer_->width || size.height != renderer_->height || !renderer_->back_buffer_view) {
      if (FAILED(resize_renderer(*renderer_, size.width, size.height))) {
        drop_renderer();
        continue;
      }
      dirty_ = true;
    }
    take_and_convert(read_picture_settings());
    if (!check_output_mode()) continue;
    update_colour_summary();
    serve_screenshot_request();
    poll_signal_state();
    build_overlay_texts();
    // Draw only when the swap chain has a free buffer, so that a new frame
    // never queues behind an older one, and only when what would be drawn
    // differs from what is shown.
    const bool draw = latency_ended_wait || (dirty_ && latency_waitable_ready(*renderer_));
    if (draw && !draw_and_present(wait_end)) continue;
    // Also without a Present: the figures shown fall to zero when nothing comes.
    publish_statistics(size);
  }
  renderer_.reset();
  // The window must outlive the workers: they post to it and own the clipboard through it.
  screenshots_.join_all();
  PostMessageW(args_.window, kRenderThreadEnded, 0, 0);
  log_.reset();
}

WaitOutcome RenderLoop::wait() {
  HANDLE handles[3] = {static_cast<HANDLE>(capture_.frame_ready->native_handle()),
                       static_cast<HANDLE>(view_.wake->native_handle()), nullptr};
  DWORD count = 2;
  // Without a waitable (Wine) nothing is held back, see latency_waitable_ready.
  if (renderer_ && dirty_ && renderer_->latency_waitable) handles[count++] = renderer_->latency_waitable.get();
  const DWORD result =
      WaitForMultipleObjects(count, handles, FALSE, wait_timeout_ms(Clock::now(), second_field_deadline_));
  switch (result) {
    case WAIT_OBJECT_0:
      return WaitOutcome::FrameReady;
    case WAIT_OBJECT_0 + 1:
      return WaitOutcome::Wake;
    case WAIT_OBJECT_0 + 2:
      return WaitOutcome::Latency;
    case WAIT_TIMEOUT:
      return WaitOutcome::TimedOut;
    default:
      return WaitOutcome::Failed;
  }
}

bool RenderLoop::ensure_renderer(const ClientSize& size) {
  if (renderer_) return true;
  if (FAILED(create_renderer(args_.window, size.width, size.height, renderer_))) return false;
  if (seam_) seam_->renderer_made(*renderer_);
  view_.tearing_supported.store(renderer_->tearing_supported);
  dirty_ = true;
  converted_with_.reset();
  last_hdr_check_.reset();
  return true;
}

void RenderLoop::drop_renderer() {
  renderer_.reset();
  presented_overlay_.reset();
  picture_shown_ = false;
  // The converted frame went with the bundle; it can no longer be shown.
  new_frame_ = false;
}

PictureSettings RenderLoop::read_picture_settings() {
  std::lock_guard lock(view_.settings_mutex);
  return PictureSettings{view_.settings.sharp, view_.settings.picture};
}

void RenderLoop::take_and_convert(const PictureSettings& settings) {
  if (std::optional<Frame> frame = take_frame(capture_)) {
    convert_new_frame(std::move(*frame), settings);
    return;
  }
  if (second_field_deadline_ && *second_field_deadline_ <= Clock::now()) {
    second_field_deadline_.reset();
    convert_last_frame(settings, true);
    dirty_ = true;
  } else if (last_frame_ && converted_with_ != settings) {
    convert_last_frame(settings, second_field_shown_);
    dirty_ = true;
  }
}

void RenderLoop::convert_new_frame(Frame frame, const PictureSettings& settings) {
  // A newer frame replaces a pending second field.
  second_field_deadline_.reset();
  Renderer& r = *renderer_;
  HRESULT hr = r.passes.upload_frame(r.context.Get(), frame);
  if (SUCCEEDED(hr)) {
    last_frame_ = FrameDescription{frame.format, frame.width, frame.height, frame.color, frame.captured_at};
    const ConvertParams params = make_convert_params(frame.color, settings.picture, settings.sharp);
    const FieldChoice fields = choose_fields(settings.picture.deinterlace, frame.color.interlaced);
    hr = r.passes.convert_picture(r.context.Get(), params, fields.interlaced, fields.first_field);
    if (SUCCEEDED(hr) && fields.interlaced) {
      second_field_deadline_ = Clock::now() + second_field_delay(copy_status_format(capture_));
    }
  }
  recycle_buffer(capture_, std::move(frame.data));
  if (FAILED(hr)) return;  // the frame is dropped
  if (new_frame_) stats_.add_skipped();
  new_frame_ = true;
  picture_shown_ = true;
  dirty_ = true;
  second_field_shown_ = false;
  converted_with_ = settings;
}

// Converts the source textures of the last uploaded frame again: for its
// second field, or for changed settings showing the same field as before.
void RenderLoop::convert_last_frame(const PictureSettings& settings, bool second_field) {
  Renderer& r = *renderer_;
  const ConvertParams params = make_convert_params(last_frame_->color, settings.picture, settings.sharp);
  const FieldChoice fields = choose_fields(settings.picture.deinterlace, last_frame_->color.interlaced);
  const int field = second_field ? fields.second_field : fields.first_field;
  r.passes.convert_picture(r.context.Get(), params, fields.interlaced, field);
  second_field_shown_ = second_field;
  converted_with_ = settings;
}

// HDR display check every 2 s and the switch between SDR and scRGB buffers.
// False when the switch failed and the Renderer was dropped.
bool RenderLoop::check_output_mode() {
  const Instant now = Clock::now();
  if (!last_hdr_check_ || now - *last_hdr_check_ > kHdrCheckInterval) {
    display_hdr_ = hdr_check_.is_hdr(monitor_of(args_.window));
    last_hdr_check_ = now;
  }
  const bool wanted = wants_hdr_output(display_hdr_, renderer_->passes.params());
  if (wanted == renderer_->hdr_output) return true;
  if (FAILED(switch_output(*renderer_, wanted))) {
    drop_renderer();
    return false;
  }
  dirty_ = true;
  return true;
}

void RenderLoop::update_colour_summary() {
  const std::optional<ConvertParams>& params = renderer_->passes.params();
  if (!params || !converted_with_) return;
  const bool interlaced = last_frame_ && last_frame_->color.interlaced != Interlacing::Progressive;
  update_colour_line(view_,
                     ColourLineSource{*params, converted_with_->picture, renderer_->hdr_output,
                                      second_field_deadline_.has_value(), interlaced},
                     colour_line_inputs_);
}

void RenderLoop::serve_screenshot_request() {
  if (!view_.screenshot_requested.exchange(false)) return;
  Renderer& r = *renderer_;
  capture_screenshot(r.device.Get(), r.context.Get(), r.passes, args_.window,
                     [this](ScreenshotPixels shot) { return screenshots_.start(std::move(shot)); });
}

void RenderLoop::poll_signal_state() {
  const Instant now = Clock::now();
  if (last_signal_poll_ && now - *last_signal_poll_ < kSignalPollInterval) return;
  last_signal_poll_ = now;
  std::lock_guard lock(capture_.status_mutex);
  signal_state_ = capture_.status.signal_state;
}

// Builds the overlay texts of this pass; when they (or the DPI they are drawn
// for) differ from those last presented, they are a change to be presented.
void RenderLoop::build_overlay_texts() {
  overlay_items_ = build_overlay(OverlaySources{view_, capture_, *args_.audio, picture_shown_, signal_state_, frequency_});
  overlay_dpi_ = view_.dpi.load();
  if (!presented_overlay_ || presented_overlay_->first != overlay_items_ || presented_overlay_->second != overlay_dpi_)
    dirty_ = true;
}

// Draws the picture and the overlay and presents; false when nothing was
// presented (a failed Present drops the Renderer).
bool RenderLoop::draw_and_present(Instant wait_end) {
  Renderer& r = *renderer_;
  const Instant draw_start = Clock::now();
  bool tearing = false, fullscreen = false;
  {
    std::lock_guard lock(view_.settings_mutex);
    tearing = view_.settings.tearing;
    fullscreen = view_.settings.fullscreen;
  }
  draw_picture(r);
  draw_overlay(r, overlay_items_, overlay_dpi_);

  const UINT flags = present_with_tearing(tearing, fullscreen, r.tearing_supported) ? DXGI_PRESENT_ALLOW_TEARING : 0;
  const Instant present_start = Clock::now();
  HRESULT hr = r.swap_chain->Present(0, flags);
  if (seam_) hr = seam_->presented(hr);
  const Instant present_end = Clock::now();
  const int64_t presented_at = perf_counter_now();
  if (FAILED(hr)) {
    drop_renderer();
    dirty_ = false;
    return false;
  }
  const bool showed_new_frame = new_frame_;
  presented_overlay_.emplace(overlay_items_, overlay_dpi_);
  dirty_ = false;
  new_frame_ = false;
  stats_.add_present(PassTimes{wait_end, draw_start, present_start, present_end}, showed_new_frame);
  if (showed_new_frame && last_frame_) {
    stats_.add_delay(perf_counter_ms(last_frame_->captured_at, presented_at, frequency_));
  }
  return true;
}

void RenderLoop::publish_statistics(const ClientSize& size) {
  const Instant now = Clock::now();
  if (const std::optional<float> delay = stats_.take_delay_update(now)) {
    std::lock_guard lock(view_.settings_mutex);
    view_.settings.delay_ms = *delay;
  }
  const std::optional<StatisticsFigures> figures =
      stats_.take_report(now, ReportContext{renderer_->adapter_name, size.width, size.height, renderer_->hdr_output});
  if (!figures) return;
  {
    std::lock_guard lock(view_.settings_mutex);
    view_.settings.shown_per_second = static_cast<float>(figures->shown_per_second);
  }
  if (log_) write_statistics_line(*log_, *figures);
  if (delay_record_) write_delay_lines(*delay_record_, stats_.take_picture_delays());
}

void render_main(const RenderThreadArgs& args, RenderSeam* seam) {
  const ComApartment apartment;
  RenderLoop(args, seam).run();
}

}  // namespace

WorkerThread start_render_thread(RenderThreadArgs args, DWORD& error_code) {
  return start_render_thread_with_seam(std::move(args), nullptr, error_code);
}

WorkerThread start_render_thread_with_seam(RenderThreadArgs args, std::shared_ptr<RenderSeam> seam,
                                           DWORD& error_code) {
  const std::shared_ptr<ViewShared> view = args.view;
  const HWND window = args.window;
  // Like any graphics failure: the loop and its graphics objects are gone;
  // start over after the retry interval. When quitting, end as the loop would.
  auto rebuild = [view, window](const char*) {
    if (view->quit.load()) {
      PostMessageW(window, kRenderThreadEnded, 0, 0);
      return false;
    }
    Sleep(kRetryCreationMs);
    return true;
  };
  return WorkerThread::start(
      L"zeichnen", [a = std::move(args), s = std::move(seam)] { render_main(a, s.get()); }, error_code, rebuild);
}

}  // namespace gh
