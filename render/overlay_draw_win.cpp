#include "render/overlay_draw_win.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "app/utf_win.h"

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

constexpr const wchar_t* kPreferredFamily = L"Segoe UI";
constexpr const wchar_t* kFamilies[] = {kPreferredFamily, L"DejaVu Sans", L"Liberation Sans",
                                        L"Arial"};

bool has_family(IDWriteFontCollection* fonts, const wchar_t* family) {
  UINT32 index = 0;
  BOOL exists = FALSE;
  return SUCCEEDED(fonts->FindFamilyName(family, &index, &exists)) && exists;
}

HRESULT make_format(IDWriteFactory* factory, const std::wstring& family, DWRITE_FONT_WEIGHT weight,
                    float size, ComPtr<IDWriteTextFormat>& format) {
  return factory->CreateTextFormat(family.c_str(), nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                   DWRITE_FONT_STRETCH_NORMAL, size, L"", &format);
}

D2D1_COLOR_F to_d2d(const OverlayColour& c) {
  return D2D1_COLOR_F{c.r, c.g, c.b, c.a};
}

struct TextBox {
  ComPtr<IDWriteTextLayout> layout;
  DWRITE_TEXT_METRICS metrics{};
};

// The layout narrowed to the text's own width, so that a centred text's box
// fits it instead of spanning the widest allowed line.
HRESULT lay_out(IDWriteFactory* factory, IDWriteTextFormat* format, const OverlayItem& item,
                float max_width, float max_height, TextBox& box) {
  const std::wstring text = to_utf16(item.text);
  HRESULT hr = factory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format,
                                         max_width, max_height, &box.layout);
  if (FAILED(hr)) return hr;
  if (item.position != OverlayPosition::TopLeft) {
    hr = box.layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    if (FAILED(hr)) return hr;
  }
  hr = box.layout->GetMetrics(&box.metrics);
  if (FAILED(hr)) return hr;
  hr = box.layout->SetMaxWidth(std::max(std::ceil(box.metrics.width), 1.0f));
  if (FAILED(hr)) return hr;
  return box.layout->GetMetrics(&box.metrics);
}

void draw_item(ID2D1DeviceContext* context, IDWriteFactory* factory,
               const OverlayTextFormats& formats, const OverlayItem& item, const OverlayMetrics& m,
               D2D1_SIZE_U target, bool hdr_output) {
  const auto width = static_cast<float>(target.width);
  const auto height = static_cast<float>(target.height);
  TextBox text;
  IDWriteTextFormat* format = item.bold ? formats.bold.Get() : formats.regular.Get();
  if (FAILED(lay_out(factory, format, item, m.max_text_width, height, text))) return;

  const float box_width = text.metrics.width + 2.0f * m.inset;
  const float box_height = text.metrics.height + 2.0f * m.inset;
  const OverlayPoint box =
      box_origin(item.position, width, height, box_width, box_height, m.margin);

  ComPtr<ID2D1SolidColorBrush> text_brush;
  ComPtr<ID2D1SolidColorBrush> box_brush;
  const D2D1_COLOR_F text_colour = to_d2d(overlay_text_colour(item.alpha, hdr_output));
  const D2D1_COLOR_F box_colour = to_d2d(overlay_box_colour(item.alpha));
  if (FAILED(context->CreateSolidColorBrush(&text_colour, nullptr, &text_brush))) return;
  if (FAILED(context->CreateSolidColorBrush(&box_colour, nullptr, &box_brush))) return;

  const D2D1_ROUNDED_RECT rounded{D2D1_RECT_F{box.x, box.y, box.x + box_width, box.y + box_height},
                                  m.corner_radius, m.corner_radius};
  context->FillRoundedRectangle(&rounded, box_brush.Get());
  const OverlayPoint origin = text_origin(box, m.inset, text.metrics.left, text.metrics.top);
  context->DrawTextLayout(D2D1_POINT_2F{origin.x, origin.y}, text.layout.Get(), text_brush.Get(),
                          D2D1_DRAW_TEXT_OPTIONS_NONE);
}

}  // namespace

std::wstring first_installed_family(IDWriteFontCollection* fonts,
                                    std::span<const wchar_t* const> candidates) {
  for (const wchar_t* family : candidates) {
    if (has_family(fonts, family)) return family;
  }
  return {};
}

std::wstring overlay_font_family(IDWriteFactory* factory) {
  ComPtr<IDWriteFontCollection> fonts;
  if (FAILED(factory->GetSystemFontCollection(&fonts, FALSE)) || !fonts) return kPreferredFamily;
  std::wstring family = first_installed_family(fonts.Get(), kFamilies);
  return family.empty() ? std::wstring(kPreferredFamily) : family;
}

bool ensure_overlay_text_formats(IDWriteFactory* factory, OverlayTextFormats& cache,
                                 const OverlayMetrics& metrics) {
  const float scale = metrics.scale;
  if (cache.regular && cache.bold && std::fabs(cache.scale - scale) <= 0.01f) return true;
  cache.drop();
  if (cache.family.empty()) cache.family = overlay_font_family(factory);
  ComPtr<IDWriteTextFormat> regular;
  ComPtr<IDWriteTextFormat> bold;
  if (FAILED(make_format(factory, cache.family, DWRITE_FONT_WEIGHT_NORMAL, metrics.regular_size,
                         regular)) ||
      FAILED(make_format(factory, cache.family, DWRITE_FONT_WEIGHT_SEMI_BOLD, metrics.bold_size,
                         bold))) {
    return false;
  }
  cache.regular = std::move(regular);
  cache.bold = std::move(bold);
  cache.scale = scale;
  return true;
}

void draw_overlay_items(ID2D1DeviceContext* context, IDWriteFactory* factory,
                        OverlayTextFormats& cache, const std::vector<OverlayItem>& items,
                        uint32_t dpi, bool hdr_output) {
  if (cache.hdr_output != hdr_output) {
    cache.drop();
    cache.hdr_output = hdr_output;
  }
  if (items.empty() || !context || !factory) return;
  ComPtr<ID2D1Image> target_image;
  context->GetTarget(&target_image);
  ComPtr<ID2D1Bitmap> target;
  if (!target_image || FAILED(target_image.As(&target))) return;
  const D2D1_SIZE_U size = target->GetPixelSize();
  const OverlayMetrics metrics = overlay_metrics(dpi, static_cast<float>(size.width));
  if (!ensure_overlay_text_formats(factory, cache, metrics)) return;
  context->BeginDraw();
  for (const OverlayItem& item : items)
    draw_item(context, factory, cache, item, metrics, size, hdr_output);
  context->EndDraw();  // a failed pass only loses this pass's text
}

}  // namespace gh
