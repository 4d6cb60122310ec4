#pragma once
// Where the render thread hands over to the overlay: the colour summary line
// of the information panel, and the texts drawn over the picture. The texts
// are made by render/overlay_items.* and drawn by render/overlay_draw_win.*.
// Render thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/view_shared.h"
#include "audio/audio_shared.h"
#include "capture/capture_shared.h"
#include "render/convert_params.h"
#include "render/overlay_items.h"

namespace gh {

struct Renderer;

// What the colour summary line is made from, for the picture now shown.
struct ColourLineSource {
  const ConvertParams& params;        // of the picture in the intermediate texture
  const PictureOverrides& overrides;  // the settings it was converted with
  bool hdr_output = false;            // the swap chain is in scRGB
  bool second_field_pending = false;
  bool last_frame_interlaced = false;  // the signal of the last uploaded frame
};

// Keeps the colour summary line of ViewShared up to date; called in every pass
// in which a converted picture exists. The line is made again only when what
// it is made from differs from last_inputs (the render thread's memory of the
// last call), and stored only when it changed.
void update_colour_line(ViewShared& view, const ColourLineSource& source,
                        std::optional<ColourLineInputs>& last_inputs);

// What the overlay texts are built from.
struct OverlaySources {
  ViewShared& view;
  CaptureShared& capture;
  AudioShared& audio;
  bool picture_shown = false;  // a frame was converted on the current Renderer
  uint8_t signal_state = 255;  // the capture status's signal state, polled every 250 ms
  int64_t perf_frequency = 0;  // of the performance counter, for the live test
};

// The overlay texts as they are to be shown now. An expired toast is removed
// from ViewShared on the way.
std::vector<OverlayItem> build_overlay(const OverlaySources& sources);

// Draws the texts into the Renderer's overlay target, after the picture and
// before Present. Uses and remakes the Renderer's text formats and kept texts
// as needed; a failure only loses text for this pass.
void draw_overlay(Renderer& renderer, const std::vector<OverlayItem>& items, uint32_t dpi);

}  // namespace gh
