#pragma once
// Drawing the overlay items with Direct2D and DirectWrite into the target of
// a device context, after the picture and before Present.
#include <d2d1_1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/overlay_items.h"

namespace gh {

// The two text formats, kept between passes by the renderer (render thread).
struct OverlayTextFormats {
  Microsoft::WRL::ComPtr<IDWriteTextFormat> regular;  // weight 400, 14·s
  Microsoft::WRL::ComPtr<IDWriteTextFormat> bold;     // weight 600, 20·s
  float scale = 0.0f;                                 // the s they were made for
  std::optional<bool> hdr_output;                     // output mode they were made in
  std::wstring family;                                // chosen once per cache

  void drop() {
    regular.Reset();
    bold.Reset();
    scale = 0.0f;
  }
};

// "Segoe UI" where the system has it; otherwise the first installed of a few
// common sans-serif families (Wine ships no Segoe UI, and DirectWrite draws
// nothing at all with a family it does not have).
std::wstring overlay_font_family(IDWriteFactory* factory);

// The first of the candidates that the collection has; empty if none.
std::wstring first_installed_family(IDWriteFontCollection* fonts,
                                    std::span<const wchar_t* const> candidates);

// Makes both formats, at the metrics' sizes, again when either is missing or
// the scale moved by more than 0.01; when either fails, both are dropped and
// false is returned.
bool ensure_overlay_text_formats(IDWriteFactory* factory, OverlayTextFormats& cache,
                                 const OverlayMetrics& metrics);

// Draws the items into the device context's current target (a 96 DPI bitmap,
// so units are pixels). Does nothing without items or without a target; a
// failing item is skipped, the others are still drawn. The formats are dropped
// whenever hdr_output differs from the pass before. Lays every text out and
// renders its glyphs anew: the way to draw an item once.
void draw_overlay_items(ID2D1DeviceContext* context, IDWriteFactory* factory,
                        OverlayTextFormats& cache, const std::vector<OverlayItem>& items,
                        uint32_t dpi, bool hdr_output);

// One item's text, laid out and rendered once into a transparent bitmap of
// its own, and what it was made from.
struct KeptOverlayText {
  OverlayItem item;
  float max_text_width = 0.0f;
  uint32_t target_height = 0;  // the layout's greatest height
  float scale = 0.0f;
  bool hdr_output = false;
  DWRITE_TEXT_METRICS metrics{};
  // Premultiplied floating-point, so that drawing it blends the glyphs'
  // coverage exactly as drawing the text itself would. Null when it could not
  // be made: the item is then drawn directly.
  Microsoft::WRL::ComPtr<ID2D1Bitmap1> bitmap;
  int32_t bitmap_x = 0;  // the bitmap's corner relative to the text's origin
  int32_t bitmap_y = 0;
};

// The kept texts of the items last drawn, in drawing order (render thread,
// in the renderer: bitmaps belong to its device context).
struct OverlayCache {
  std::vector<KeptOverlayText> texts;
  void drop() { texts.clear(); }
};

// Draws the same pixels as draw_overlay_items, but lays out and renders a
// text only when it, its opacity, the widest line, the scale or the output
// mode changed since the last call; the boxes and the kept texts are drawn in
// every call.
void draw_overlay_items_kept(ID2D1DeviceContext* context, IDWriteFactory* factory,
                             OverlayTextFormats& formats, OverlayCache& cache,
                             const std::vector<OverlayItem>& items, uint32_t dpi, bool hdr_output);

}  // namespace gh
