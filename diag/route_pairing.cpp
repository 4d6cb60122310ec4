#include "diag/route_pairing.h"

#include <algorithm>
#include <cstdlib>

#include "diag/report_notation.h"

namespace gh {
namespace {

// Where the brightness byte of pixel m lies in each layout.
uint64_t brightness_offset(PixelFormat format, uint64_t m) {
  switch (format) {
    case PixelFormat::Nv12:
      return m;
    case PixelFormat::P010:
      return 2 * m + 1;  // high byte of the 16-bit luma sample
    case PixelFormat::Yuy2:
      return 2 * m;
    case PixelFormat::Uyvy:
      return 2 * m + 1;
    case PixelFormat::Bgra:
      return 4 * m + 1;  // green
  }
  return UINT64_MAX;
}

}  // namespace

Fingerprint fingerprint(PixelFormat format, uint32_t width, uint32_t height, const uint8_t* data, size_t size) {
  Fingerprint print{};
  const uint64_t w = width;
  const uint64_t h = height;
  for (uint32_t r = 0; r < kFingerprintRows; ++r) {
    const uint64_t y = (2 * uint64_t{r} + 1) * h / (2 * kFingerprintRows);
    for (uint32_t c = 0; c < kFingerprintColumns; ++c) {
      const uint64_t x = (2 * uint64_t{c} + 1) * w / (2 * kFingerprintColumns);
      const uint64_t offset = brightness_offset(format, y * w + x);
      print[r * kFingerprintColumns + c] = offset < size ? data[offset] : 0;
    }
  }
  return print;
}

uint32_t difference_sum(const Fingerprint& a, const Fingerprint& b) {
  uint32_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += static_cast<uint32_t>(std::abs(int{a[i]} - int{b[i]}));
  return sum;
}

Pairing pair_pictures(const std::vector<PictureRecord>& direct, const std::vector<PictureRecord>& windows,
                      int64_t frequency_hz) {
  Pairing pairing;
  if (frequency_hz <= 0) {
    pairing.unclear = windows.size();
    return pairing;
  }
  const double ms_per_tick = 1000.0 / static_cast<double>(frequency_hz);
  struct Candidate {
    uint32_t sum;
    double delay_ms;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(direct.size());
  for (const PictureRecord& w : windows) {
    candidates.clear();
    for (const PictureRecord& d : direct) {
      const double t = static_cast<double>(w.captured_at - d.captured_at) * ms_per_tick;
      if (t > -40.0 && t < 150.0) candidates.push_back({difference_sum(w.print, d.print), t});
    }
    if (candidates.size() < 2) {
      ++pairing.unclear;
      continue;
    }
    // Stable: equal sums keep the earlier direct picture first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.sum < b.sum; });
    if (2 * uint64_t{candidates[0].sum} < uint64_t{candidates[1].sum}) {
      pairing.delays_ms.push_back(candidates[0].delay_ms);
    } else {
      ++pairing.unclear;
    }
  }
  return pairing;
}

std::string route_line(const char* route_name, const std::optional<DirectStatus>& direct,
                       const std::optional<std::string>& format_label, double measured_fps, size_t pictures) {
  return std::string(route_name) + ": " + report::optional(direct, direct_status_debug) + ", " +
         report::optional(format_label, report::text) + ", " + report::fixed2(measured_fps) + " Bilder/s, " +
         std::to_string(pictures) + " Bilder";
}

std::string direct_latency_line(double latency_ms) {
  return "Direktweg: Bild im Programm " + report::fixed2(latency_ms) +
         " ms nach seiner letzten Zeile (aus den Teilmeldungen der Karte)";
}

std::string pairing_line(const Pairing& pairing) {
  if (pairing.delays_ms.empty()) {
    return "Keine Bilder eindeutig zugeordnet (" + std::to_string(pairing.unclear) + " unklar) – bewegt sich das Bild?";
  }
  std::vector<double> sorted = pairing.delays_ms;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0.0;
  for (const double d : sorted) sum += d;
  const double mean = sum / static_cast<double>(sorted.size());
  return "Windows-Weg später als Direktweg: Mittel " + report::fixed2(mean) + " ms, Median " +
         report::fixed2(sorted[sorted.size() / 2]) + " ms, kleinster " + report::fixed2(sorted.front()) +
         " ms, größter " + report::fixed2(sorted.back()) + " ms (" + std::to_string(sorted.size()) +
         " Bilder zugeordnet, " + std::to_string(pairing.unclear) + " unklar)";
}

}  // namespace gh
