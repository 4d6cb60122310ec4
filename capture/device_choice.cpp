#include "capture/device_choice.h"

#include <array>

#include "base/unicode_lower.h"
#include "settings/settings.h"

namespace gh {
namespace {

constexpr std::array<std::string_view, 34> capture_words = {
    "capture",    "magewell",     "elgato",       "hd60",      "4k60",        "4k x",
    "4k s",       "4k pro",       "game capture", "avermedia", "live gamer",  "live streamer",
    "cam link",   "hdmi",         "usb video",    "uvc",       "video (",     "decklink",
    "blackmagic", "razer ripsaw", "ezcap",        "genki",     "nzxt signal", "acasis",
    "hagibis",    "ugreen",       "startech",     "epiphan",   "yuan",        "datapath",
    "osprey",     "j5create",     "mirabox",      "guermok",
};

constexpr std::array<std::string_view, 12> webcam_words = {
    "brio", "kiyo", "webcam", "facecam",   "integrated",  "ir camera",
    "c920", "c922", "c930",   "streamcam", "obs virtual", "virtual",
};

constexpr int32_t capture_word_score = 10;
constexpr int32_t webcam_word_score = -20;
constexpr int32_t camera_score = -5;

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

bool links_equal(std::string_view a, std::string_view b) {
  return ascii_lower(a) == ascii_lower(b);
}

std::optional<CaptureDevice> best_scoring(const std::vector<CaptureDevice>& devices) {
  const CaptureDevice* best = nullptr;
  int32_t best_score = 0;
  for (const CaptureDevice& d : devices) {
    const int32_t s = score_device(d.name);
    if (best == nullptr || s >= best_score) {
      best = &d;
      best_score = s;
    }
  }
  if (best == nullptr || best_score <= 0) return std::nullopt;
  return *best;
}

}  // namespace

int32_t score_device(std::string_view name) {
  const std::string lower = unicode_lower(name);
  int32_t score = 0;
  for (std::string_view w : capture_words) {
    if (contains(lower, w)) score += capture_word_score;
  }
  for (std::string_view w : webcam_words) {
    if (contains(lower, w)) score += webcam_word_score;
  }
  if (contains(lower, "camera") && !contains(lower, "cam link")) score += camera_score;
  return score;
}

std::optional<CaptureDevice> choose_device(const std::vector<CaptureDevice>& devices,
                                           const std::optional<std::string>& preferred_link) {
  if (devices.empty()) return std::nullopt;
  if (preferred_link) {
    for (const CaptureDevice& d : devices) {
      if (links_equal(d.link, *preferred_link)) return d;
    }
  }
  if (devices.size() == 1) return devices.front();
  return best_scoring(devices);
}

bool is_magewell_pci(std::string_view link) {
  return contains(ascii_lower(link), "ven_1cd7");
}

bool is_magewell_usb(std::string_view link) {
  return contains(ascii_lower(link), "vid_2935");
}

}  // namespace gh
