#include "render/overlay_items.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <utility>

#include "capture/format_entry.h"
#include "ui/direct_status_text.h"
#include "ui/texts.h"

namespace gh {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr double kToastFullSeconds = 1.4;
constexpr double kToastEndSeconds = 1.8;
constexpr double kHintFadeSeconds = 0.5;

// Separators of the composed lines: two spaces around a middle dot between
// the parts of a line, one space inside a part.
constexpr std::string_view kWideDot = "  ·  ";
constexpr std::string_view kDot = " · ";

std::string str(std::string_view s) {
  return std::string(s);
}

struct TextsIn {
  Language language;
  std::string_view operator()(TextId id) const { return ui_text(id, language); }
  std::string decimal(double value, int decimals) const {
    return format_decimal(value, decimals, language);
  }
};

std::optional<OverlayItem> centre_item(std::string text) {
  return OverlayItem{std::move(text), 1.0f, true, OverlayPosition::Centre};
}

std::optional<OverlayItem> signal_item(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return OverlayItem{text, 1.0f, false, OverlayPosition::BottomCentre};
}

std::optional<OverlayItem> state_item(const OverlayInputs& in, const OverlayPass& pass,
                                      const std::string& card) {
  const TextsIn t{pass.language};
  using Kind = CaptureState::Kind;
  switch (in.status.state.kind) {
    case Kind::NoDevice:
      return centre_item(str(t(TextId::StateNoCard)));
    case Kind::Busy:
      return centre_item(fill(t(TextId::StateBusy), card));
    case Kind::Opening:
      if (!pass.live) return centre_item(fill(t(TextId::StateOpening), card));
      return signal_item(pass.signal_text);
    case Kind::Failed:
      if (!pass.live) return centre_item(fill2(t(TextId::StateFailed), card, in.status.state.text));
      return signal_item(pass.signal_text);
    case Kind::Starting:
    case Kind::Running:
      if (pass.live) return signal_item(pass.signal_text);
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> format_line(const CaptureStatus& status, const OverlayPass& pass) {
  if (!status.format) return std::nullopt;
  const TextsIn t{pass.language};
  const FormatEntry& f = *status.format;
  std::string line = std::to_string(f.width) + " × " + std::to_string(f.height);
  line += kWideDot;
  line += t.decimal(frame_rate(f), 2) + " Hz";
  line += kWideDot;
  line += pass.subtype_name ? pass.subtype_name(f.subtype) : std::string("?");
  if (status.converted) line += " (" + str(t(TextId::InfoConverted)) + ")";
  line += kWideDot;
  line += str(t(TextId::InfoMeasured)) + " " + t.decimal(status.measured_rate, 1);
  return line;
}

std::optional<std::string> signal_line(const CaptureStatus& status, Language language) {
  if (!status.signal) return std::nullopt;
  const TextsIn t{language};
  const Signal& s = *status.signal;
  return str(t(TextId::InfoInput)) + ": " + std::to_string(s.width) + " × " +
         std::to_string(s.height) + (s.interlaced ? "i" : "p") + str(kDot) + t.decimal(s.fps, 2) +
         " Hz";
}

std::optional<std::string> route_line(const CaptureStatus& status, Language language) {
  if (!status.direct) return std::nullopt;
  const TextsIn t{language};
  std::string line = str(t(TextId::InfoCapture)) + ": ";
  if (status.direct->kind == DirectStatus::Kind::Direct) {
    line += t(TextId::DirectFromCard);
    if (status.latency_ms)
      line += str(kDot) + fill(t(TextId::InfoReadyAfter), t.decimal(*status.latency_ms, 1));
  } else {
    line += str(t(TextId::InfoViaWindows)) + " – " + direct_status_text(*status.direct, language);
  }
  return line;
}

std::string playing_text(const AudioSnapshot& audio, const TextsIn& t) {
  std::string text = audio.input ? audio.input->name : std::string();
  if (audio.output && !audio.output->name.empty()) text += " → " + audio.output->name;
  text += str(kDot) + str(t(TextId::InfoBuffer)) + " " + t.decimal(audio.buffer_ms, 0) + " ms";
  if (audio.sound_delay_ms != 0) text += str(kDot) + fill(t(TextId::InfoSoundDelayed), audio.sound_delay_ms);
  if (audio.muted) {
    text += str(kDot) + str(t(TextId::ToastSoundOff));
  } else {
    text += str(kDot) + std::to_string(std::lround(audio.volume * 100.0f)) + " %";
  }
  return text;
}

std::string sound_line(const AudioSnapshot& audio, Language language) {
  const TextsIn t{language};
  std::string state;
  using Kind = AudioStatus::Kind;
  switch (audio.status.kind) {
    case Kind::Starting:
      state = "…";
      break;
    case Kind::Playing:
      state = playing_text(audio, t);
      break;
    case Kind::NoMatchingInput:
      state = t(TextId::InfoNoMatchingInput);
      break;
    case Kind::Off:
      state = t(TextId::InfoOff);
      break;
    case Kind::Error:
      state = str(t(TextId::InfoError)) + " " + audio.status.text;
      break;
    case Kind::Silent:
      state = (audio.input ? audio.input->name + " – " : std::string()) + str(t(TextId::InfoNoSoundFromInput));
      break;
  }
  return str(t(TextId::InfoSound)) + ": " + state;
}

std::optional<std::string> rate_line(const ViewSettings& view, Language language) {
  const TextsIn t{language};
  std::string line;
  if (view.shown_per_second > 0.0f) {
    line = str(t(TextId::InfoShown)) + ": " + t.decimal(view.shown_per_second, 1) + " " +
           str(t(TextId::InfoFps));
  }
  if (view.refresh_hz > 0.0) {
    if (!line.empty()) line += kWideDot;
    line += str(t(TextId::InfoDisplay)) + ": " + t.decimal(view.refresh_hz, 0) + " Hz";
  }
  if (line.empty()) return std::nullopt;
  return line;
}

std::optional<std::string> delay_line(const ViewSettings& view, Language language) {
  if (!(view.delay_ms > 0.0f)) return std::nullopt;
  const TextsIn t{language};
  return str(t(TextId::InfoDelay)) + ": " + t.decimal(view.delay_ms, 1) + " ms";
}

OverlayItem info_panel(const OverlayInputs& in, const OverlayPass& pass, const std::string& card) {
  std::vector<std::string> lines;
  auto add = [&lines](std::optional<std::string> line) {
    if (line) lines.push_back(std::move(*line));
  };
  if (!card.empty()) lines.push_back(card);
  add(format_line(in.status, pass));
  add(signal_line(in.status, pass.language));
  add(route_line(in.status, pass.language));
  if (!in.view.colour_line.empty()) lines.push_back(in.view.colour_line);
  lines.push_back(sound_line(in.audio, pass.language));
  add(rate_line(in.view, pass.language));
  add(delay_line(in.view, pass.language));

  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return OverlayItem{std::move(text), 1.0f, false, OverlayPosition::TopLeft};
}

// The toast while it lasts, else the start hint while it lasts; an expired
// toast hides the hint for the pass in which it is removed.
std::optional<OverlayItem> bottom_item(const ViewSettings& view, const OverlayPass& pass,
                                       bool& clear_toast) {
  if (view.toast) {
    const double age_s = Seconds(pass.now - view.toast->shown_at).count();
    if (age_s >= kToastEndSeconds) {
      clear_toast = true;
      return std::nullopt;
    }
    const double fade_s = kToastEndSeconds - kToastFullSeconds;
    const double alpha =
        age_s < kToastFullSeconds ? 1.0 : 1.0 - (age_s - kToastFullSeconds) / fade_s;
    return OverlayItem{view.toast->text, static_cast<float>(alpha), false,
                       OverlayPosition::BottomCentre};
  }
  if (pass.now < view.hint_deadline) {
    const double remaining_s = Seconds(view.hint_deadline - pass.now).count();
    const double alpha = std::min(remaining_s / kHintFadeSeconds, 1.0);
    return OverlayItem{str(ui_text(TextId::Hint, pass.language)), static_cast<float>(alpha), false,
                       OverlayPosition::BottomCentre};
  }
  return std::nullopt;
}

TextId matrix_name(Matrix matrix) {
  switch (matrix) {
    case Matrix::Bt601:
      return TextId::Bt601;
    case Matrix::Bt2020:
      return TextId::Bt2020;
    case Matrix::Auto:
    case Matrix::Bt709:
      break;
  }
  return TextId::Bt709;
}

TextId transfer_name(Transfer transfer) {
  switch (transfer) {
    case Transfer::Pq:
      return TextId::Hdr10;
    case Transfer::Hlg:
      return TextId::Hlg;
    case Transfer::Auto:
    case Transfer::Sdr:
      break;
  }
  return TextId::Sdr;
}

}  // namespace

OverlayInputs gather_overlay_inputs(CaptureShared& capture, ViewShared& view, AudioShared& audio) {
  OverlayInputs in;
  in.status = copy_status(capture);
  in.frame_time = read_frame_time(capture);
  std::lock_guard settings_lock(view.settings_mutex);
  in.view = view.settings;
  {
    std::lock_guard audio_lock(audio.mutex);
    in.audio.status = audio.status;
    in.audio.input = audio.input;
    in.audio.output = audio.output;
    in.audio.buffer_ms = audio.buffer_ms;
    in.audio.sound_delay_ms = audio.sound_delay_ms;
  }
  in.audio.volume = audio.volume.load();
  in.audio.muted = audio.muted.load();
  return in;
}

bool picture_is_live(bool converted_on_renderer, int64_t frame_time, int64_t now_counter,
                     int64_t frequency) {
  if (!converted_on_renderer) return false;
  return now_counter - frame_time < frequency / 2;
}

std::string signal_text(uint8_t signal_state, Language language) {
  switch (signal_state) {
    case 0:
      return str(ui_text(TextId::SignalNone, language));
    case 1:
      return str(ui_text(TextId::SignalUnsupported, language));
    case 2:
      return str(ui_text(TextId::SignalLocking, language));
    default:
      return {};
  }
}

std::string overlay_card_name(const ViewSettings& view, const CaptureStatus& status) {
  if (!view.card_name.empty()) return view.card_name;
  if (status.device) return status.device->name;
  return {};
}

OverlayBuild build_overlay_items(const OverlayInputs& inputs, const OverlayPass& pass) {
  OverlayBuild build;
  const std::string card = overlay_card_name(inputs.view, inputs.status);
  if (auto item = state_item(inputs, pass, card)) build.items.push_back(std::move(*item));
  if (inputs.view.info) build.items.push_back(info_panel(inputs, pass, card));
  if (auto item = bottom_item(inputs.view, pass, build.clear_toast))
    build.items.push_back(std::move(*item));
  return build;
}

void clear_expired_toast(ViewShared& view, Instant shown_at) {
  std::lock_guard lock(view.settings_mutex);
  if (view.settings.toast && view.settings.toast->shown_at == shown_at) view.settings.toast.reset();
}

bool deinterlace_active(bool second_field_pending, DeinterlaceChoice setting,
                        bool last_frame_interlaced) {
  if (second_field_pending) return true;
  if (setting == DeinterlaceChoice::Top || setting == DeinterlaceChoice::Bottom) return true;
  return setting == DeinterlaceChoice::Auto && last_frame_interlaced;
}

std::string colour_summary_line(const ColourLineInputs& in, Language language) {
  const TextsIn t{language};
  std::string parts = str(t(matrix_name(in.matrix)));
  parts += kDot;
  parts += t(in.full_range ? TextId::InfoRangeFull : TextId::InfoRangeLimited);
  parts += kDot;
  parts += t(transfer_name(in.transfer));
  if (in.transfer == Transfer::Pq || in.transfer == Transfer::Hlg) {
    parts += kDot;
    parts += t(in.hdr_output ? TextId::InfoHdrOnHdr : TextId::InfoHdrMapped);
  }
  if (in.deinterlacing) {
    parts += kDot;
    parts += t(TextId::InfoFieldsToFrames);
  }
  const PictureOverrides& o = in.overrides;
  const bool set_by_hand = o.matrix != MatrixChoice::Auto || o.range != RangeChoice::Auto ||
                           o.hdr != HdrChoice::Auto || o.deinterlace != DeinterlaceChoice::Auto;
  std::string line = str(t(TextId::InfoColour)) + ": " + parts;
  if (set_by_hand) line += " (" + str(t(TextId::InfoSet)) + ")";
  return line;
}

bool update_colour_line(ViewShared& view, const ColourLineInputs& inputs, Language language) {
  std::string line = colour_summary_line(inputs, language);
  std::lock_guard lock(view.settings_mutex);
  if (view.settings.colour_line == line) return false;
  view.settings.colour_line = std::move(line);
  return true;
}

float overlay_scale(uint32_t dpi) {
  return std::max(static_cast<float>(dpi) / 96.0f, 0.5f);
}

OverlayMetrics overlay_metrics(uint32_t dpi, float target_width) {
  OverlayMetrics m;
  m.scale = overlay_scale(dpi);
  m.margin = 16.0f * m.scale;
  m.inset = 10.0f * m.scale;
  m.corner_radius = 8.0f * m.scale;
  m.max_text_width = std::max(target_width - 2.0f * m.margin - 2.0f * m.inset, 50.0f);
  m.regular_size = 14.0f * m.scale;
  m.bold_size = 20.0f * m.scale;
  return m;
}

OverlayPoint box_origin(OverlayPosition position, float target_width, float target_height,
                        float box_width, float box_height, float margin) {
  switch (position) {
    case OverlayPosition::Centre:
      return {(target_width - box_width) / 2.0f, (target_height - box_height) / 2.0f};
    case OverlayPosition::BottomCentre:
      return {(target_width - box_width) / 2.0f, target_height - box_height - 2.0f * margin};
    case OverlayPosition::TopLeft:
      break;
  }
  return {margin, margin};
}

OverlayPoint text_origin(OverlayPoint box, float inset, float layout_left, float layout_top) {
  return {std::round(box.x + inset - layout_left), std::round(box.y + inset - layout_top)};
}

OverlayColour overlay_text_colour(float alpha, bool hdr_output) {
  const float m = hdr_output ? 2.5f : 1.0f;
  return {m, m, m, alpha};
}

OverlayColour overlay_box_colour(float alpha) {
  return {0.0f, 0.0f, 0.0f, 0.62f * alpha};
}

}  // namespace gh
