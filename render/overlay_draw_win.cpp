#include "render/overlay_draw_win.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "base/utf_win.h"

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

// Where an item's box and text go in a target of the given size.
struct ItemPlace {
  D2D1_ROUNDED_RECT box{};
  OverlayPoint text;  // the layout's origin, on whole pixels
};

ItemPlace place_item(const OverlayItem& item, const DWRITE_TEXT_METRICS& text,
                     const OverlayMetrics& m, D2D1_SIZE_U target) {
  const float box_width = text.width + 2.0f * m.inset;
  const float box_height = text.height + 2.0f * m.inset;
  const OverlayPoint box =
      box_origin(item.position, static_cast<float>(target.width),
                 static_cast<float>(target.height), box_width, box_height, m.margin);
  ItemPlace place;
  place.box = D2D1_ROUNDED_RECT{D2D1_RECT_F{box.x, box.y, box.x + box_width, box.y + box_height},
                                m.corner_radius, m.corner_radius};
  place.text = text_origin(box, m.inset, text.left, text.top);
  return place;
}

HRESULT fill_box(ID2D1DeviceContext* context, const OverlayItem& item, const ItemPlace& place) {
  ComPtr<ID2D1SolidColorBrush> brush;
  const D2D1_COLOR_F colour = to_d2d(overlay_box_colour(item.alpha));
  const HRESULT hr = context->CreateSolidColorBrush(&colour, nullptr, &brush);
  if (FAILED(hr)) return hr;
  context->FillRoundedRectangle(&place.box, brush.Get());
  return S_OK;
}

HRESULT draw_text(ID2D1DeviceContext* context, IDWriteTextLayout* layout, const OverlayItem& item,
                  D2D1_POINT_2F origin, bool hdr_output) {
  ComPtr<ID2D1SolidColorBrush> brush;
  const D2D1_COLOR_F colour = to_d2d(overlay_text_colour(item.alpha, hdr_output));
  const HRESULT hr = context->CreateSolidColorBrush(&colour, nullptr, &brush);
  if (FAILED(hr)) return hr;
  context->DrawTextLayout(origin, layout, brush.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE);
  return S_OK;
}

IDWriteTextFormat* format_for(const OverlayTextFormats& formats, const OverlayItem& item) {
  return item.bold ? formats.bold.Get() : formats.regular.Get();
}

void draw_item(ID2D1DeviceContext* context, IDWriteFactory* factory,
               const OverlayTextFormats& formats, const OverlayItem& item, const OverlayMetrics& m,
               D2D1_SIZE_U target, bool hdr_output) {
  TextBox text;
  if (FAILED(lay_out(factory, format_for(formats, item), item, m.max_text_width,
                     static_cast<float>(target.height), text))) {
    return;
  }
  const ItemPlace place = place_item(item, text.metrics, m, target);
  if (FAILED(fill_box(context, item, place))) return;
  draw_text(context, text.layout.Get(), item, D2D1_POINT_2F{place.text.x, place.text.y},
            hdr_output);
}

// Grey-scale glyphs everywhere: sub-pixel colour fringes cannot be kept in a
// transparent bitmap, and a kept text must look like a drawn one.
void prepare_context(ID2D1DeviceContext* context) {
  context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
}

bool still_fits(const KeptOverlayText& kept, const OverlayItem& item, const OverlayMetrics& m,
                D2D1_SIZE_U target, bool hdr_output) {
  return kept.item == item && kept.max_text_width == m.max_text_width &&
         kept.target_height == target.height && kept.scale == m.scale &&
         kept.hdr_output == hdr_output;
}

// The pixels the text's glyphs may touch, relative to its origin, with a
// pixel to spare on every side.
struct InkBounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 1;
  int32_t bottom = 1;
};

InkBounds ink_bounds(IDWriteTextLayout* layout, const DWRITE_TEXT_METRICS& metrics) {
  float left = metrics.left;
  float top = metrics.top;
  float right = metrics.left + metrics.width;
  float bottom = metrics.top + metrics.height;
  DWRITE_OVERHANG_METRICS overhang{};
  if (SUCCEEDED(layout->GetOverhangMetrics(&overhang))) {
    left = std::min(left, -overhang.left);
    top = std::min(top, -overhang.top);
    right = std::max(right, metrics.layoutWidth + overhang.right);
    bottom = std::max(bottom, metrics.layoutHeight + overhang.bottom);
  }
  constexpr float kSpare = 2.0f;
  constexpr float kLimit = 16384.0f;  // no bitmap larger than a texture may be
  InkBounds ink;
  ink.left = static_cast<int32_t>(std::floor(std::max(left - kSpare, -kLimit)));
  ink.top = static_cast<int32_t>(std::floor(std::max(top - kSpare, -kLimit)));
  ink.right = static_cast<int32_t>(std::ceil(std::min(right + kSpare, kLimit)));
  ink.bottom = static_cast<int32_t>(std::ceil(std::min(bottom + kSpare, kLimit)));
  ink.right = std::max(ink.right, ink.left + 1);
  ink.bottom = std::max(ink.bottom, ink.top + 1);
  return ink;
}

// A transparent bitmap to render a text into, premultiplied: 32-bit floats
// keep the glyphs' coverage times the text's opacity as exactly as the
// target's own blending computes it; 16-bit floats where those are missing
// (the opacity of a fading text may then differ in the last bit).
HRESULT make_text_bitmap(ID2D1DeviceContext* context, D2D1_SIZE_U size,
                         ComPtr<ID2D1Bitmap1>& bitmap) {
  HRESULT hr = E_FAIL;
  for (const DXGI_FORMAT format :
       {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT}) {
    D2D1_BITMAP_PROPERTIES1 props{};
    props.pixelFormat = D2D1_PIXEL_FORMAT{format, D2D1_ALPHA_MODE_PREMULTIPLIED};
    props.dpiX = 96.0f;
    props.dpiY = 96.0f;
    props.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET;
    hr = context->CreateBitmap(size, nullptr, 0, &props, &bitmap);
    if (SUCCEEDED(hr)) return hr;
  }
  return hr;
}

// Renders the laid-out text into a new bitmap of its own. Called outside
// BeginDraw/EndDraw of the target; the context's target is restored.
HRESULT render_text(ID2D1DeviceContext* context, IDWriteTextLayout* layout, KeptOverlayText& kept) {
  const InkBounds ink = ink_bounds(layout, kept.metrics);
  const D2D1_SIZE_U size{static_cast<UINT32>(ink.right - ink.left),
                         static_cast<UINT32>(ink.bottom - ink.top)};
  ComPtr<ID2D1Bitmap1> bitmap;
  HRESULT hr = make_text_bitmap(context, size, bitmap);
  if (FAILED(hr)) return hr;
  ComPtr<ID2D1Image> previous;
  context->GetTarget(&previous);
  context->SetTarget(bitmap.Get());
  context->BeginDraw();
  context->Clear(D2D1_COLOR_F{0.0f, 0.0f, 0.0f, 0.0f});
  // Whole-pixel offsets only: the glyphs land on the same sub-pixel phase as
  // when the text is drawn straight into the target.
  hr = draw_text(context, layout, kept.item,
                 D2D1_POINT_2F{static_cast<float>(-ink.left), static_cast<float>(-ink.top)},
                 kept.hdr_output);
  const HRESULT end = context->EndDraw();
  context->SetTarget(previous.Get());
  if (FAILED(hr)) return hr;
  if (FAILED(end)) return end;
  kept.bitmap = std::move(bitmap);
  kept.bitmap_x = ink.left;
  kept.bitmap_y = ink.top;
  return S_OK;
}

// Makes the kept text of an item again. Without a bitmap the item is drawn
// directly; without metrics (a failed layout) it is skipped.
void keep_text(ID2D1DeviceContext* context, IDWriteFactory* factory,
               const OverlayTextFormats& formats, const OverlayItem& item, const OverlayMetrics& m,
               D2D1_SIZE_U target, bool hdr_output, KeptOverlayText& kept) {
  kept = KeptOverlayText{};
  kept.item = item;
  kept.max_text_width = m.max_text_width;
  kept.target_height = target.height;
  kept.scale = m.scale;
  kept.hdr_output = hdr_output;
  TextBox text;
  if (FAILED(lay_out(factory, format_for(formats, item), item, m.max_text_width,
                     static_cast<float>(target.height), text))) {
    kept.metrics.width = -1.0f;  // marks the failed layout
    return;
  }
  kept.metrics = text.metrics;
  render_text(context, text.layout.Get(), kept);
}

void draw_kept(ID2D1DeviceContext* context, IDWriteFactory* factory,
               const OverlayTextFormats& formats, const KeptOverlayText& kept,
               const OverlayMetrics& m, D2D1_SIZE_U target) {
  if (kept.metrics.width < 0.0f) return;
  if (!kept.bitmap) {
    draw_item(context, factory, formats, kept.item, m, target, kept.hdr_output);
    return;
  }
  const ItemPlace place = place_item(kept.item, kept.metrics, m, target);
  if (FAILED(fill_box(context, kept.item, place))) return;
  const D2D1_SIZE_U size = kept.bitmap->GetPixelSize();
  const float x = place.text.x + static_cast<float>(kept.bitmap_x);
  const float y = place.text.y + static_cast<float>(kept.bitmap_y);
  const D2D1_RECT_F to{x, y, x + static_cast<float>(size.width),
                       y + static_cast<float>(size.height)};
  context->DrawBitmap(kept.bitmap.Get(), &to, 1.0f, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                      nullptr, nullptr);
}

// The target's size, or none when the context has no bitmap target.
std::optional<D2D1_SIZE_U> target_size(ID2D1DeviceContext* context) {
  ComPtr<ID2D1Image> target_image;
  context->GetTarget(&target_image);
  ComPtr<ID2D1Bitmap> target;
  if (!target_image || FAILED(target_image.As(&target))) return std::nullopt;
  return target->GetPixelSize();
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
  const std::optional<D2D1_SIZE_U> size = target_size(context);
  if (!size) return;
  const OverlayMetrics metrics = overlay_metrics(dpi, static_cast<float>(size->width));
  if (!ensure_overlay_text_formats(factory, cache, metrics)) return;
  prepare_context(context);
  context->BeginDraw();
  for (const OverlayItem& item : items)
    draw_item(context, factory, cache, item, metrics, *size, hdr_output);
  context->EndDraw();  // a failed pass only loses this pass's text
}

void draw_overlay_items_kept(ID2D1DeviceContext* context, IDWriteFactory* factory,
                             OverlayTextFormats& formats, OverlayCache& cache,
                             const std::vector<OverlayItem>& items, uint32_t dpi, bool hdr_output) {
  if (formats.hdr_output != hdr_output) {
    formats.drop();
    formats.hdr_output = hdr_output;
  }
  if (items.empty() || !context || !factory) return;
  const std::optional<D2D1_SIZE_U> size = target_size(context);
  if (!size) return;
  const OverlayMetrics metrics = overlay_metrics(dpi, static_cast<float>(size->width));
  if (!ensure_overlay_text_formats(factory, formats, metrics)) return;
  prepare_context(context);
  cache.texts.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (!still_fits(cache.texts[i], items[i], metrics, *size, hdr_output))
      keep_text(context, factory, formats, items[i], metrics, *size, hdr_output, cache.texts[i]);
  }
  context->BeginDraw();
  for (const KeptOverlayText& kept : cache.texts)
    draw_kept(context, factory, formats, kept, metrics, *size);
  context->EndDraw();  // a failed pass only loses this pass's text
}

}  // namespace gh
