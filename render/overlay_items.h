#pragma once
// The texts drawn over the picture: which ones, with what wording, opacity
// and place, and the sizes and colours they are drawn with. Everything here
// works on copies of the shared state so that no lock is held while the
// texts are built or drawn.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/view_shared.h"
#include "audio/audio_shared.h"
#include "base/clock.h"
#include "capture/capture_shared.h"
#include "capture/capture_status.h"
#include "capture/color_info.h"
#include "capture/guid.h"
#include "ui/language.h"

namespace gh {

enum class OverlayPosition : uint8_t { TopLeft = 0, Centre = 1, BottomCentre = 2 };

// One text to draw, in its own dark translucent rounded box.
struct OverlayItem {
  std::string text;    // UTF-8, may contain line breaks
  float alpha = 1.0f;  // 0..1, multiplies text and box opacity
  bool bold = false;   // the large bold format instead of the regular one
  OverlayPosition position = OverlayPosition::TopLeft;
  friend bool operator==(const OverlayItem&, const OverlayItem&) = default;
};

// The audio state as the overlay shows it.
struct AudioSnapshot {
  AudioStatus status;
  std::optional<AudioEndpoint> input;
  std::optional<AudioEndpoint> output;
  float buffer_ms = 0.0f;
  uint32_t sound_delay_ms = 0;
  float volume = 1.0f;
  bool muted = false;
};

// Copies of everything the overlay reads from the shared records.
struct OverlayInputs {
  CaptureStatus status;
  int64_t frame_time = 0;  // captured_at of the last published frame
  ViewSettings view;
  AudioSnapshot audio;
};

// Copies the shared state in the program's lock order: the capture status
// under its own lock (released again), the frame time, then the settings lock
// of ViewShared with the AudioShared lock taken inside it.
OverlayInputs gather_overlay_inputs(CaptureShared& capture, ViewShared& view, AudioShared& audio);

// Live: a picture was converted on the current renderer and the last frame
// arrived less than half a second ago (counter difference < frequency / 2).
bool picture_is_live(bool converted_on_renderer, int64_t frame_time, int64_t now_counter,
                     int64_t frequency);

// The hint about the input signal for a signal state (0 none, 1 unsupported,
// 2 locking); empty for a locked or unknown state.
std::string signal_text(uint8_t signal_state, Language language);

// The short name of a media subtype as the format menu shows it.
using SubtypeNameFn = std::string (*)(const Guid& subtype);

// What one drawn pass adds to the copied state.
struct OverlayPass {
  Instant now{};
  bool live = false;
  std::string signal_text;  // as last chosen by signal_text(); empty for none
  SubtypeNameFn subtype_name = nullptr;
  Language language = current_language();
};

struct OverlayBuild {
  std::vector<OverlayItem> items;  // in drawing order
  // The toast has expired: the caller removes it with clear_expired_toast.
  bool clear_toast = false;
};

OverlayBuild build_overlay_items(const OverlayInputs& inputs, const OverlayPass& pass);

// Removes the toast shown at shown_at, unless a newer one replaced it since
// the inputs were copied.
void clear_expired_toast(ViewShared& view, Instant shown_at);

// card_name of ViewShared, else the Windows name of the card in the status.
std::string overlay_card_name(const ViewSettings& view, const CaptureStatus& status);

// Colour summary line of the information panel, from the values used for
// the current picture.
struct ColourLineInputs {
  Matrix matrix = Matrix::Bt709;
  bool full_range = false;
  Transfer transfer = Transfer::Sdr;
  bool hdr_output = false;     // the swap chain is in HDR output
  bool deinterlacing = false;  // see deinterlace_active
  PictureOverrides overrides;  // the card's picture settings
  friend bool operator==(const ColourLineInputs&, const ColourLineInputs&) = default;
};

// Deinterlacing is shown as active while a second field is pending, when the
// setting asks for it, and in automatic mode when the last frame was interlaced.
bool deinterlace_active(bool second_field_pending, DeinterlaceChoice setting,
                        bool last_frame_interlaced);

std::string colour_summary_line(const ColourLineInputs& inputs, Language language);

// Stores the line under the settings lock when it differs; true if it did.
bool update_colour_line(ViewShared& view, const ColourLineInputs& inputs, Language language);

// Sizes in pixels for a window's DPI and the drawing target's width.
struct OverlayMetrics {
  float scale = 1.0f;  // max(dpi / 96, 0.5)
  float margin = 16.0f;
  float inset = 10.0f;
  float corner_radius = 8.0f;
  float max_text_width = 50.0f;  // widest text line
  float regular_size = 14.0f;
  float bold_size = 20.0f;
};

float overlay_scale(uint32_t dpi);
OverlayMetrics overlay_metrics(uint32_t dpi, float target_width);

struct OverlayPoint {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const OverlayPoint&, const OverlayPoint&) = default;
};

// Top-left corner of an item's box inside a target of the given size.
OverlayPoint box_origin(OverlayPosition position, float target_width, float target_height,
                        float box_width, float box_height, float margin);

// Where the text layout is drawn inside its box, on whole pixels.
OverlayPoint text_origin(OverlayPoint box, float inset, float layout_left, float layout_top);

struct OverlayColour {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  friend bool operator==(const OverlayColour&, const OverlayColour&) = default;
};

// White text, about 200 nits in HDR output (scRGB 2.5); the box is 62 % black.
OverlayColour overlay_text_colour(float alpha, bool hdr_output);
OverlayColour overlay_box_colour(float alpha);

}  // namespace gh
