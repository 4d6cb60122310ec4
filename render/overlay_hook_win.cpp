#include "render/overlay_hook_win.h"

#include <utility>

#include "base/clock.h"
#include "capture/format_choice.h"
#include "render/overlay_draw_win.h"
#include "render/overlay_items.h"
#include "render/renderer_win.h"
#include "ui/language.h"

namespace gh {

void update_colour_line(ViewShared& view, const ColourLineSource& source,
                        std::optional<ColourLineInputs>& last_inputs) {
  ColourLineInputs in;
  in.matrix = source.params.matrix;
  in.full_range = source.params.full_range;
  in.transfer = source.params.transfer;
  in.hdr_output = source.hdr_output;
  in.deinterlacing = deinterlace_active(source.second_field_pending, source.overrides.deinterlace,
                                        source.last_frame_interlaced);
  in.overrides = source.overrides;
  // Building the line allocates; in steady state nothing it shows changes.
  if (last_inputs == in) return;
  last_inputs = in;
  update_colour_line(view, in, current_language());
}

std::vector<OverlayItem> build_overlay(const OverlaySources& sources) {
  const OverlayInputs inputs = gather_overlay_inputs(sources.capture, sources.view, sources.audio);
  OverlayPass pass;
  pass.now = Clock::now();
  pass.live = picture_is_live(sources.picture_shown, inputs.frame_time, perf_counter_now(),
                              sources.perf_frequency);
  pass.language = current_language();
  // The signal state as last polled, not as copied now: the hint changes on
  // the poll's 250 ms beat.
  pass.signal_text = signal_text(sources.signal_state, pass.language);
  pass.subtype_name = subtype_name;
  OverlayBuild build = build_overlay_items(inputs, pass);
  // An expired toast goes even when nothing is drawn, so that the window
  // stops keeping the render thread awake for it.
  if (build.clear_toast && inputs.view.toast)
    clear_expired_toast(sources.view, inputs.view.toast->shown_at);
  return std::move(build.items);
}

void draw_overlay(Renderer& renderer, const std::vector<OverlayItem>& items, uint32_t dpi) {
  if (!renderer.overlay_target || !renderer.d2d_context) return;
  draw_overlay_items_kept(renderer.d2d_context.Get(), renderer.dwrite.Get(), renderer.text_formats,
                          renderer.overlay_cache, items, dpi, renderer.hdr_output);
}

}  // namespace gh
