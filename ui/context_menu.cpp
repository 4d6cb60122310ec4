#include "ui/context_menu.h"

#include <algorithm>
#include <cmath>

#include "app/window_logic.h"
#include "capture/format_choice.h"
#include "ui/card_settings.h"
#include "ui/direct_status_text.h"
#include "ui/texts.h"

namespace gh {
namespace {

using enum TextId;

// Indentation of the explanations under a low-delay switch.
constexpr std::string_view kIndent = "      ";

bool same_size_and_rate(const FormatEntry& a, const FormatEntry& b) {
  return a.width == b.width && a.height == b.height &&
         std::fabs(frame_rate(a) - frame_rate(b)) < 0.01;
}

uint64_t pixels(const FormatEntry& e) {
  return static_cast<uint64_t>(e.width) * e.height;
}

// Builds entries with the language fixed.
class Builder {
 public:
  Builder(const MenuSnapshot& s, Language language)
      : s_(s),
        language_(language),
        card_(s.current_card ? card_settings(s.settings, *s.current_card) : DeviceSettings{}) {}

  std::vector<MenuEntry> build() const;

 private:
  std::string text(TextId id) const { return std::string(ui_text(id, language_)); }
  std::string with(TextId id, std::string_view value) const {
    return fill(ui_text(id, language_), value);
  }

  static MenuEntry command(uint32_t id, std::string text, bool disabled = false) {
    return MenuEntry{MenuKind::Command, id, std::move(text), false, disabled, {}};
  }
  static MenuEntry check(uint32_t id, std::string text, bool marked) {
    return MenuEntry{MenuKind::Check, id, std::move(text), marked, false, {}};
  }
  static MenuEntry radio(uint32_t id, std::string text, bool selected) {
    return MenuEntry{MenuKind::Radio, id, std::move(text), selected, false, {}};
  }
  static MenuEntry info(std::string text) {
    return MenuEntry{MenuKind::Info, 0, std::move(text), false, true, {}};
  }
  static MenuEntry separator() { return MenuEntry{MenuKind::Separator, 0, {}, false, false, {}}; }
  static MenuEntry submenu(std::string text, std::vector<MenuEntry> children,
                           bool disabled = false) {
    return MenuEntry{MenuKind::Submenu, 0, std::move(text), false, disabled, std::move(children)};
  }

  MenuEntry volume() const;
  MenuEntry input_devices() const;
  MenuEntry output_devices() const;
  MenuEntry sound_delay() const;
  MenuEntry video_source() const;
  MenuEntry formats() const;
  MenuEntry picture() const;
  MenuEntry window_size() const;
  void low_delay(std::vector<MenuEntry>& out) const;

  std::string aspect_text(AspectChoice a) const;

  const MenuSnapshot& s_;
  const Language language_;
  const DeviceSettings card_;  // of the current card
};

MenuEntry Builder::volume() const {
  const long percent = std::lround(s_.volume * 100.0f);
  std::vector<MenuEntry> items;
  for (size_t i = 0; i < std::size(kVolumeSteps); ++i) {
    items.push_back(radio(menu_id::kVolumeFirst + static_cast<uint32_t>(i),
                          fill("{} %", kVolumeSteps[i]), percent == kVolumeSteps[i]));
  }
  return submenu(fill2("{} ({} %)", ui_text(MenuVolume, language_), std::to_string(percent)),
                 std::move(items));
}

MenuEntry Builder::input_devices() const {
  const AudioSource& source = s_.settings.audio_source;
  const bool automatic = source.kind == AudioSource::Kind::Auto;
  std::vector<MenuEntry> items;
  items.push_back(radio(menu_id::kInputAuto,
                        automatic && s_.audio_input ? with(MenuAutomaticWith, s_.audio_input->name)
                                                    : text(MenuAutomatic),
                        automatic));
  items.push_back(
      radio(menu_id::kInputOff, text(MenuNoSound), source.kind == AudioSource::Kind::Off));
  items.push_back(separator());
  const size_t count = std::min(s_.inputs.size(), kMaxMenuInputs);
  for (size_t i = 0; i < count; ++i) {
    const AudioEndpoint& e = s_.inputs[i];
    items.push_back(radio(menu_id::kInputFirst + static_cast<uint32_t>(i), e.name,
                          source.kind == AudioSource::Kind::Id && source.id == e.id));
  }
  return submenu(text(MenuInputDevice), std::move(items));
}

MenuEntry Builder::output_devices() const {
  const std::optional<std::string>& chosen = s_.settings.audio_output;
  const bool named = s_.audio_status == AudioStatus::Kind::Playing && !chosen && s_.audio_output &&
                     !s_.audio_output->name.empty();
  std::vector<MenuEntry> items;
  items.push_back(
      radio(menu_id::kOutputDefault,
            named ? with(MenuWindowsDefaultWith, s_.audio_output->name) : text(MenuWindowsDefault),
            !chosen));
  items.push_back(separator());
  for (size_t i = 0; i < s_.outputs.size(); ++i) {
    const AudioEndpoint& e = s_.outputs[i];
    items.push_back(
        radio(menu_id::kOutputFirst + static_cast<uint32_t>(i), e.name, chosen && *chosen == e.id));
  }
  return submenu(text(MenuOutputDevice), std::move(items));
}

// A display that shows the picture late gets the sound that much later
// too. Every step is offered, in columns (0–100, 110–210, 220–300 ms), with
// the value in force in the title; a value between the steps (set in the
// file) selects none.
MenuEntry Builder::sound_delay() const {
  const uint32_t current = card_sound_delay_ms(s_.settings, s_.current_card);
  std::vector<MenuEntry> items;
  for (uint32_t i = 0; i < kSoundDelaySteps; ++i) {
    const uint32_t ms = i * kSoundDelayStepMs;
    MenuEntry item = radio(menu_id::kSoundDelayFirst + i, fill("{} ms", ms), ms == current);
    item.new_column = i > 0 && i % kSoundDelayColumn == 0;
    items.push_back(std::move(item));
  }
  return submenu(fill2("{} ({} ms)", ui_text(MenuSoundDelay, language_), std::to_string(current)),
                 std::move(items), !s_.current_card);
}

MenuEntry Builder::video_source() const {
  const std::optional<std::string>& chosen = s_.settings.device;
  std::vector<MenuEntry> items;
  items.push_back(
      radio(menu_id::kVideoAuto,
            !chosen && s_.open_card
                ? with(MenuAutomaticWith,
                       card_display_name(s_.settings, s_.open_card->link, s_.open_card->name))
                : text(MenuAutomatic),
            !chosen));
  items.push_back(separator());
  if (s_.devices.empty()) {
    items.push_back(info(text(MenuNoDevices)));
  } else {
    const size_t count = std::min(s_.devices.size(), kMaxMenuDevices);
    for (size_t i = 0; i < count; ++i) {
      const CaptureDevice& d = s_.devices[i];
      items.push_back(radio(menu_id::kVideoFirst + static_cast<uint32_t>(i),
                            card_display_name(s_.settings, d.link, d.name),
                            chosen && ascii_lower(*chosen) == ascii_lower(d.link)));
    }
  }
  items.push_back(separator());
  items.push_back(command(menu_id::kNameCard, text(MenuNameCard), !s_.current_card));
  return submenu(text(MenuVideoSource), std::move(items));
}

MenuEntry Builder::formats() const {
  const std::optional<ModeChoice>& mode = card_.mode;
  std::vector<MenuEntry> items;
  items.push_back(radio(menu_id::kFormatAuto,
                        !mode && s_.format
                            ? with(MenuAutomaticWith, format_label(*s_.format, language_))
                            : text(MenuAutomatic),
                        !mode));
  const std::vector<FormatEntry> list = menu_format_list(s_.offered_formats);
  if (!list.empty()) items.push_back(separator());
  for (size_t i = 0; i < list.size(); ++i) {
    const FormatEntry& e = list[i];
    const bool selected = mode && mode->width == e.width && mode->height == e.height &&
                          std::fabs(mode->fps - frame_rate(e)) < 0.05 &&
                          mode->format == subtype_name(e.subtype);
    items.push_back(radio(menu_id::kFormatFirst + static_cast<uint32_t>(i),
                          format_label(e, language_), selected));
  }
  return submenu(text(Format), std::move(items), !s_.current_card);
}

std::string Builder::aspect_text(AspectChoice a) const {
  switch (a) {
    case AspectChoice::Wide:
      return text(Aspect16x9);
    case AspectChoice::Classic:
      return text(MenuAspectClassic);
    case AspectChoice::Ultrawide:
      return text(Aspect21x9);
    case AspectChoice::Stretch:
      return text(MenuAspectStretch);
    case AspectChoice::Fill:
      return text(MenuAspectFill);
    case AspectChoice::Auto:
      break;
  }
  return text(MenuAutomatic);
}

MenuEntry Builder::picture() const {
  const bool no_card = !s_.current_card;
  const PictureOverrides& p = s_.picture;
  std::vector<MenuEntry> items;
  items.push_back(radio(menu_id::kSmooth, text(MenuSmooth), !s_.sharp));
  items.push_back(radio(menu_id::kSharp, text(MenuSharpPixels), s_.sharp));
  items.push_back(separator());

  std::vector<MenuEntry> aspect;
  constexpr AspectChoice kAspects[] = {AspectChoice::Auto,    AspectChoice::Wide,
                                       AspectChoice::Classic, AspectChoice::Ultrawide,
                                       AspectChoice::Stretch, AspectChoice::Fill};
  for (AspectChoice a : kAspects) {
    aspect.push_back(
        radio(menu_id::kAspectFirst + static_cast<uint32_t>(a), aspect_text(a), p.aspect == a));
  }
  items.push_back(
      submenu(fill2("{} ({})", ui_text(MenuAspectRatio, language_), aspect_text(p.aspect)),
              std::move(aspect), no_card));

  std::string detected_matrix = text(Missing), detected_range = text(Missing),
              detected_hdr = text(Missing);
  if (s_.color) {
    detected_matrix = text(s_.color->matrix == Matrix::Bt601    ? Bt601
                           : s_.color->matrix == Matrix::Bt2020 ? Bt2020
                                                                : Bt709);
    detected_range = text(s_.color->full_range ? Range0To255 : Range16To235);
    detected_hdr = text(s_.color->hdr == Transfer::Pq    ? Hdr10
                        : s_.color->hdr == Transfer::Hlg ? Hlg
                                                         : Sdr);
  }
  const auto matrix = [&](MatrixChoice m, std::string t) {
    return radio(menu_id::kMatrixFirst + static_cast<uint32_t>(m), std::move(t), p.matrix == m);
  };
  const auto range = [&](RangeChoice r, std::string t) {
    return radio(menu_id::kRangeFirst + static_cast<uint32_t>(r), std::move(t), p.range == r);
  };
  items.push_back(submenu(
      text(MenuColours),
      {matrix(MatrixChoice::Auto, with(MenuAutomaticWith, detected_matrix)),
       matrix(MatrixChoice::Bt601, text(MenuBt601)), matrix(MatrixChoice::Bt709, text(MenuBt709)),
       matrix(MatrixChoice::Bt2020, text(Bt2020Hdr)), separator(),
       range(RangeChoice::Auto, with(MenuAutomaticWith, detected_range)),
       range(RangeChoice::Limited, text(MenuRangeLimited)),
       range(RangeChoice::Full, text(MenuRangeFull)), separator(), info(text(MenuRangeTip))},
      no_card));

  const auto hdr = [&](HdrChoice h, std::string t) {
    return radio(menu_id::kHdrFirst + static_cast<uint32_t>(h), std::move(t), p.hdr == h);
  };
  items.push_back(submenu(text(Hdr),
                          {hdr(HdrChoice::Auto, with(MenuAutomaticWith, detected_hdr)),
                           hdr(HdrChoice::Sdr, text(MenuOffNormalPicture)),
                           hdr(HdrChoice::Pq, text(Hdr10Pq)), hdr(HdrChoice::Hlg, text(Hlg))},
                          no_card));

  const auto fields = [&](DeinterlaceChoice d, std::string t) {
    return radio(menu_id::kDeinterlaceFirst + static_cast<uint32_t>(d), std::move(t),
                 p.deinterlace == d);
  };
  items.push_back(submenu(text(MenuInterlaced),
                          {fields(DeinterlaceChoice::Auto, text(MenuAutomatic)),
                           fields(DeinterlaceChoice::Off, text(MenuNoDeinterlace)),
                           fields(DeinterlaceChoice::Top, text(MenuDeinterlaceTop)),
                           fields(DeinterlaceChoice::Bottom, text(MenuDeinterlaceBottom))},
                          no_card));
  return submenu(text(MenuPicture), std::move(items));
}

MenuEntry Builder::window_size() const {
  return submenu(text(MenuWindowSize),
                 {command(menu_id::kHalfSize, text(MenuHalfSize)),
                  command(menu_id::kOriginalSize, text(MenuOriginalSize)),
                  command(menu_id::kDoubleSize, text(MenuDoubleSize)), separator(),
                  command(menu_id::kRemoveBlackBars, text(MenuRemoveBlackBars))},
                 !s_.format);
}

void Builder::low_delay(std::vector<MenuEntry>& out) const {
  if (s_.tearing_supported || s_.direct) {
    out.push_back(separator());
    out.push_back(info(text(MenuLowestDelay)));
  }
  const auto indented = [](std::string_view t) { return std::string(kIndent) + std::string(t); };
  if (s_.open_card && is_magewell_pci(s_.open_card->link)) {
    out.push_back(check(menu_id::kDirect, text(MenuDirectCapture), s_.settings.direct));
    out.push_back(info(indented(ui_text(MenuDirectCaptureNote, language_))));
    if (s_.direct && s_.direct->kind != DirectStatus::Kind::Direct &&
        s_.direct->kind != DirectStatus::Kind::Off) {
      out.push_back(
          info(indented(with(MenuCurrentlyViaWindows, direct_status_text(*s_.direct, language_)))));
    }
  } else if (s_.direct) {
    out.push_back(info(with(MenuDirectCaptureStatus, direct_status_text(*s_.direct, language_))));
  }
  if (s_.tearing_supported) {
    out.push_back(check(menu_id::kTearing, text(MenuNoVsync), s_.tearing));
    out.push_back(info(indented(ui_text(MenuNoVsyncNote, language_))));
  }
}

std::vector<MenuEntry> Builder::build() const {
  std::vector<MenuEntry> menu;
  menu.push_back(check(menu_id::kFullscreen, text(MenuFullscreen), s_.fullscreen));
  menu.push_back(check(menu_id::kTopmost, text(MenuAlwaysOnTop), s_.settings.topmost));
  menu.push_back(check(menu_id::kBorderless, text(MenuWithoutFrame), s_.settings.borderless));
  menu.push_back(separator());
  menu.push_back(check(menu_id::kSound, text(MenuSound), !s_.muted));
  menu.push_back(volume());
  menu.push_back(input_devices());
  menu.push_back(output_devices());
  menu.push_back(sound_delay());
  menu.push_back(separator());
  menu.push_back(video_source());
  menu.push_back(formats());
  menu.push_back(picture());
  menu.push_back(window_size());
  menu.push_back(separator());
  menu.push_back(command(menu_id::kScreenshot, text(MenuScreenshot)));
  menu.push_back(command(menu_id::kScreenshotFolder, text(MenuOpenScreenshotFolder)));
  menu.push_back(check(menu_id::kInfo, text(MenuShowInfo), s_.info));
  low_delay(menu);
  menu.push_back(separator());
  menu.push_back(command(menu_id::kQuit, text(MenuQuit)));
  return menu;
}

}  // namespace

std::vector<FormatEntry> menu_format_list(const std::vector<FormatEntry>& offered) {
  std::vector<FormatEntry> list;
  for (const FormatEntry& e : offered) {
    const auto same = std::find_if(list.begin(), list.end(), [&](const FormatEntry& kept) {
      return same_size_and_rate(kept, e);
    });
    if (same == list.end()) {
      list.push_back(e);
    } else if (format_preference(e) > format_preference(*same)) {
      *same = e;
    }
  }
  std::stable_sort(list.begin(), list.end(), [](const FormatEntry& a, const FormatEntry& b) {
    if (pixels(a) != pixels(b)) return pixels(a) > pixels(b);
    return frame_rate(a) > frame_rate(b);
  });
  if (list.size() > kMaxMenuFormats) list.resize(kMaxMenuFormats);
  return list;
}

std::string format_label(const FormatEntry& entry, Language language) {
  const double rate = frame_rate(entry);
  const bool whole = std::fabs(rate - std::round(rate)) < 0.01;
  std::string label = std::to_string(entry.width);
  label += " \u00D7 ";
  label += std::to_string(entry.height);
  label += "  \u00B7  ";
  label += format_decimal(rate, whole ? 0 : 2, language);
  label += " Hz  \u00B7  ";
  label += subtype_name(entry.subtype);
  if (entry.hdr) label += " HDR";
  return label;
}

std::vector<MenuEntry> build_context_menu(const MenuSnapshot& snapshot, Language language) {
  return Builder(snapshot, language).build();
}

}  // namespace gh
