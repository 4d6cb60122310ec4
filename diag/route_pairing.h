#pragma once
// The route comparison's arithmetic: a small brightness fingerprint of each
// picture, and the pairing of Windows-route pictures with the direct-route
// pictures that show the same content.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/direct_status.h"
#include "capture/frame.h"

namespace gh {

constexpr uint32_t kFingerprintColumns = 64;
constexpr uint32_t kFingerprintRows = 36;
using Fingerprint = std::array<uint8_t, kFingerprintColumns * kFingerprintRows>;

// The brightness at 64 × 36 points in row order: luma for the YUV layouts,
// green for BGRA. A point past the end of the data gives 0.
Fingerprint fingerprint(PixelFormat format, uint32_t width, uint32_t height, const uint8_t* data, size_t size);

struct PictureRecord {
  int64_t captured_at = 0;  // performance-counter ticks
  Fingerprint print{};
};

// The sum of the absolute byte differences of two fingerprints.
uint32_t difference_sum(const Fingerprint& a, const Fingerprint& b);

struct Pairing {
  std::vector<double> delays_ms;  // one per paired Windows-route picture, in order
  size_t unclear = 0;
};

// Each Windows-route picture is paired on its own with the direct-route
// picture that arrived between 40 ms after and 150 ms before it (bounds
// excluded) and matches it clearly best: at least two candidates, and twice
// the best difference sum below the second best. frequency_hz is the
// performance-counter frequency.
Pairing pair_pictures(const std::vector<PictureRecord>& direct, const std::vector<PictureRecord>& windows,
                      int64_t frequency_hz);

// "Direktweg: ..." / "Windows-Weg: ..." with the route's status, format label,
// measured rate and picture count.
std::string route_line(const char* route_name, const std::optional<DirectStatus>& direct,
                       const std::optional<std::string>& format_label, double measured_fps, size_t pictures);

// "Direktweg: Bild im Programm ... ms nach seiner letzten Zeile ..."
std::string direct_latency_line(double latency_ms);

// The result line: mean, median, smallest and largest delay, or that no
// picture could be paired.
std::string pairing_line(const Pairing& pairing);

}  // namespace gh
