#include "render/overlay_draw_win.h"

#include "support/d3d_test_device_win.h"

#include <d3d11.h>
#include <dxgi.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <string>
#include <vector>

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT kWidth = 640;
constexpr UINT kHeight = 360;
constexpr float kGrey = 0.5f;

// A Direct2D device context drawing into a texture of the given format.
class OverlayDraw : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(test::make_test_device(d3d_));
    ASSERT_HRESULT_SUCCEEDED(
        D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                          reinterpret_cast<void**>(d2d_factory_.GetAddressOf())));
    ASSERT_HRESULT_SUCCEEDED(
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                            reinterpret_cast<IUnknown**>(dwrite_.GetAddressOf())));
    ComPtr<IDXGIDevice> dxgi;
    ASSERT_HRESULT_SUCCEEDED(d3d_.device.As(&dxgi));
    ComPtr<ID2D1Device> d2d_device;
    ASSERT_HRESULT_SUCCEEDED(d2d_factory_->CreateDevice(dxgi.Get(), &d2d_device));
    ASSERT_HRESULT_SUCCEEDED(
        d2d_device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context_));
  }

  // Makes the texture and the target bitmap and fills it with grey.
  bool make_target(DXGI_FORMAT format) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = kWidth;
    desc.Height = kHeight;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (FAILED(d3d_.device->CreateTexture2D(&desc, nullptr, &texture_))) return false;
    ComPtr<IDXGISurface> surface;
    if (FAILED(texture_.As(&surface))) return false;
    D2D1_BITMAP_PROPERTIES1 props{};
    props.pixelFormat = D2D1_PIXEL_FORMAT{format, D2D1_ALPHA_MODE_PREMULTIPLIED};
    props.dpiX = 96.0f;
    props.dpiY = 96.0f;
    props.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
    ComPtr<ID2D1Bitmap1> bitmap;
    if (FAILED(context_->CreateBitmapFromDxgiSurface(surface.Get(), &props, &bitmap))) return false;
    context_->SetTarget(bitmap.Get());
    context_->SetDpi(96.0f, 96.0f);
    context_->BeginDraw();
    context_->Clear(D2D1_COLOR_F{kGrey, kGrey, kGrey, 1.0f});
    return SUCCEEDED(context_->EndDraw());
  }

  void draw(const std::vector<OverlayItem>& items, uint32_t dpi = 96, bool hdr = false) {
    draw_overlay_items(context_.Get(), dwrite_.Get(), formats_, items, dpi, hdr);
  }

  // Fills the target with a ramp from dark to light along x and a little
  // along y, so that any difference in blending shows in some pixel.
  void fill_ramp() {
    ComPtr<ID2D1SolidColorBrush> brush;
    context_->BeginDraw();
    for (UINT x = 0; x < kWidth; x += 8) {
      const float level = 0.1f + 0.8f * static_cast<float>(x) / kWidth;
      const D2D1_COLOR_F colour{level, 1.0f - level, 0.5f * level, 1.0f};
      brush.Reset();
      context_->CreateSolidColorBrush(&colour, nullptr, &brush);
      const D2D1_RECT_F column{static_cast<float>(x), 0.0f, static_cast<float>(x + 8),
                               static_cast<float>(kHeight)};
      context_->FillRectangle(&column, brush.Get());
    }
    context_->EndDraw();
  }

  // The target's bytes as they are.
  std::vector<uint8_t> raw_pixels() {
    test::Readback texels;
    if (FAILED(
            test::read_texture(d3d_.device.Get(), d3d_.context.Get(), texture_.Get(), 0, texels)))
      return {};
    return texels.bytes;
  }

  // The items drawn anew over the ramp.
  std::vector<uint8_t> drawn_anew(const std::vector<OverlayItem>& items, bool hdr) {
    fill_ramp();
    draw(items, 96, hdr);
    return raw_pixels();
  }

  // The items drawn from the kept texts over the ramp.
  std::vector<uint8_t> drawn_kept(const std::vector<OverlayItem>& items, bool hdr) {
    fill_ramp();
    draw_overlay_items_kept(context_.Get(), dwrite_.Get(), formats_, kept_, items, 96, hdr);
    return raw_pixels();
  }

  // Brightness (0..1 for BGRA, scRGB for float) of each pixel's green channel.
  std::vector<float> read_back() {
    test::Readback texels;
    if (FAILED(
            test::read_texture(d3d_.device.Get(), d3d_.context.Get(), texture_.Get(), 0, texels)))
      return {};
    std::vector<float> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (UINT y = 0; y < kHeight; ++y) {
      for (UINT x = 0; x < kWidth; ++x) {
        float rgba[4];
        texels.rgba(x, y, rgba);
        pixels[static_cast<size_t>(y) * kWidth + x] = rgba[1];
      }
    }
    return pixels;
  }

  static float at(const std::vector<float>& pixels, UINT x, UINT y) {
    return pixels[static_cast<size_t>(y) * kWidth + x];
  }

  static int count_in(const std::vector<float>& pixels, UINT x0, UINT y0, UINT x1, UINT y1,
                      float above) {
    int n = 0;
    for (UINT y = y0; y < y1; ++y) {
      for (UINT x = x0; x < x1; ++x) n += at(pixels, x, y) > above ? 1 : 0;
    }
    return n;
  }

  test::D3dTestDevice d3d_;
  ComPtr<ID2D1Factory1> d2d_factory_;
  ComPtr<IDWriteFactory> dwrite_;
  ComPtr<ID2D1DeviceContext> context_;
  ComPtr<ID3D11Texture2D> texture_;
  OverlayTextFormats formats_;
  OverlayCache kept_;
};

// How many bytes of two read-backs differ.
size_t bytes_differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

// A full information panel, a centred state text and a fading toast.
std::vector<OverlayItem> panel_and_texts(const std::string& delay) {
  return {
      OverlayItem{"Testquelle\n1920 \xC3\x97 1080  \xC2\xB7  59.94 Hz  \xC2\xB7  NV12  \xC2\xB7  "
                  "measured 59.9\nColour: BT.709 \xC2\xB7 limited (16\xE2\x80\x93"
                  "235) \xC2\xB7 SDR\n"
                  "Delay added by this program: " +
                      delay + " ms",
                  1.0f, false, OverlayPosition::TopLeft},
      OverlayItem{"No capture card found.\nConnect one.", 1.0f, true, OverlayPosition::Centre},
      OverlayItem{"Volume 80 %", 0.5f, false, OverlayPosition::BottomCentre},
  };
}

// Grey under a box of 62 % black.
constexpr float kBoxOverGrey = kGrey * 0.38f;

TEST_F(OverlayDraw, TopLeftTextInDarkBox) {
  ASSERT_TRUE(make_target(DXGI_FORMAT_B8G8R8A8_UNORM));
  draw({OverlayItem{"Input: 1920 \xC3\x97 1080p", 1.0f, false, OverlayPosition::TopLeft}});
  const auto pixels = read_back();
  ASSERT_FALSE(pixels.empty());
  // Inside the box above the text (margin 16, inset 10).
  EXPECT_NEAR(at(pixels, 30, 19), kBoxOverGrey, 0.02f);
  // Light text inside the box, nothing light outside it.
  EXPECT_GT(count_in(pixels, 26, 26, 300, 60, 0.8f), 20);
  EXPECT_EQ(count_in(pixels, 0, 80, kWidth, kHeight, 0.6f), 0);
  EXPECT_NEAR(at(pixels, 5, 5), kGrey, 0.01f);
  EXPECT_NEAR(at(pixels, 600, 300), kGrey, 0.01f);
}

TEST_F(OverlayDraw, CentredBoldBoxIsCentred) {
  ASSERT_TRUE(make_target(DXGI_FORMAT_B8G8R8A8_UNORM));
  draw({OverlayItem{"No capture card found.", 1.0f, true, OverlayPosition::Centre}});
  const auto pixels = read_back();
  ASSERT_FALSE(pixels.empty());
  // The box's top and bottom rows along the middle column.
  UINT top = kHeight;
  UINT bottom = 0;
  for (UINT y = 0; y < kHeight; ++y) {
    if (at(pixels, kWidth / 2, y) < kGrey - 0.1f) {
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_LT(top, bottom);
  EXPECT_NEAR((top + bottom + 1) / 2.0, kHeight / 2.0, 1.5);
  // Its left and right ends along a row of the inset above the text.
  const UINT row = top + 3;
  UINT left = kWidth;
  UINT right = 0;
  for (UINT x = 0; x < kWidth; ++x) {
    if (at(pixels, x, row) < kGrey - 0.1f) {
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  ASSERT_LT(left, right);
  EXPECT_NEAR((left + right + 1) / 2.0, kWidth / 2.0, 1.5);
  EXPECT_GT(count_in(pixels, left, top, right, bottom, 0.8f), 30);
}

TEST_F(OverlayDraw, BottomBoxKeepsTwoMarginsFree) {
  ASSERT_TRUE(make_target(DXGI_FORMAT_B8G8R8A8_UNORM));
  draw({OverlayItem{"Volume 80 %", 1.0f, false, OverlayPosition::BottomCentre}});
  const auto pixels = read_back();
  ASSERT_FALSE(pixels.empty());
  UINT bottom = 0;
  for (UINT y = 0; y < kHeight; ++y) {
    if (at(pixels, kWidth / 2, y) < kGrey - 0.1f) bottom = y;
  }
  EXPECT_NEAR(bottom, kHeight - 32 - 1, 1.0);
  EXPECT_NEAR(at(pixels, kWidth / 2, kHeight - 20), kGrey, 0.01f);
}

TEST_F(OverlayDraw, AlphaFadesTextAndBox) {
  ASSERT_TRUE(make_target(DXGI_FORMAT_B8G8R8A8_UNORM));
  draw({OverlayItem{"Sound off", 0.5f, false, OverlayPosition::TopLeft}});
  const auto pixels = read_back();
  ASSERT_FALSE(pixels.empty());
  EXPECT_NEAR(at(pixels, 30, 19), kGrey * (1.0f - 0.31f), 0.02f);
  EXPECT_EQ(count_in(pixels, 0, 0, kWidth, kHeight, 0.8f),
            0);  // half-opaque white over grey stays below
  EXPECT_GT(count_in(pixels, 26, 26, 200, 50, 0.6f), 10);
}

TEST_F(OverlayDraw, NothingWithoutItemsOrTarget) {
  ASSERT_TRUE(make_target(DXGI_FORMAT_B8G8R8A8_UNORM));
  draw({});
  const auto pixels = read_back();
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(count_in(pixels, 0, 0, kWidth, kHeight, kGrey + 0.01f), 0);
  EXPECT_EQ(count_in(pixels, 0, 0, kWidth, kHeight, kGrey - 0.01f),
            static_cast<int>(kWidth * kHeight));
  context_->SetTarget(nullptr);
  draw({OverlayItem{"x", 1.0f, false, OverlayPosition::TopLeft}});  // must not fail or draw
}

TEST_F(OverlayDraw, FormatsFollowDpiAndOutputSwitch) {
  ASSERT_TRUE(make_target(DXGI_FORMAT_B8G8R8A8_UNORM));
  draw({OverlayItem{"a", 1.0f, false, OverlayPosition::TopLeft}}, 192);
  ASSERT_TRUE(formats_.regular && formats_.bold);
  EXPECT_FLOAT_EQ(formats_.regular->GetFontSize(), 28.0f);
  EXPECT_FLOAT_EQ(formats_.bold->GetFontSize(), 40.0f);
  EXPECT_EQ(formats_.regular->GetFontWeight(), DWRITE_FONT_WEIGHT_NORMAL);
  EXPECT_EQ(formats_.bold->GetFontWeight(), DWRITE_FONT_WEIGHT_SEMI_BOLD);
  IDWriteTextFormat* before = formats_.regular.Get();
  draw({OverlayItem{"a", 1.0f, false, OverlayPosition::TopLeft}},
       193);  // s moved by less than 0.01
  EXPECT_EQ(formats_.regular.Get(), before);
  draw({}, 192, true);  // the output switched to HDR
  EXPECT_FALSE(formats_.regular);
  EXPECT_FALSE(formats_.bold);
}

TEST_F(OverlayDraw, FontFamilyIsInstalled) {
  const std::wstring family = overlay_font_family(dwrite_.Get());
  ComPtr<IDWriteFontCollection> fonts;
  ASSERT_HRESULT_SUCCEEDED(dwrite_->GetSystemFontCollection(&fonts, FALSE));
  UINT32 index = 0;
  BOOL exists = FALSE;
  ASSERT_HRESULT_SUCCEEDED(fonts->FindFamilyName(family.c_str(), &index, &exists));
  EXPECT_TRUE(exists);
}

// Where the first choice is missing the next installed family is used, and
// with none of them installed there is no choice at all.
TEST_F(OverlayDraw, FallsBackToAnInstalledFamily) {
  ComPtr<IDWriteFontCollection> fonts;
  ASSERT_HRESULT_SUCCEEDED(dwrite_->GetSystemFontCollection(&fonts, FALSE));
  ASSERT_GT(fonts->GetFontFamilyCount(), 0u);
  ComPtr<IDWriteFontFamily> first;
  ASSERT_HRESULT_SUCCEEDED(fonts->GetFontFamily(0, &first));
  ComPtr<IDWriteLocalizedStrings> names;
  ASSERT_HRESULT_SUCCEEDED(first->GetFamilyNames(&names));
  UINT32 length = 0;
  ASSERT_HRESULT_SUCCEEDED(names->GetStringLength(0, &length));
  std::wstring installed(length + 1, L'\0');
  ASSERT_HRESULT_SUCCEEDED(names->GetString(0, installed.data(), length + 1));
  installed.resize(length);

  const wchar_t* candidates[] = {L"Glasshound Missing Family", installed.c_str()};
  EXPECT_EQ(first_installed_family(fonts.Get(), candidates), installed);
  const wchar_t* none[] = {L"Glasshound Missing Family"};
  EXPECT_EQ(first_installed_family(fonts.Get(), none), L"");
}

TEST_F(OverlayDraw, HdrOutputTextIsBrighter) {
  if (!make_target(DXGI_FORMAT_R16G16B16A16_FLOAT)) GTEST_SKIP() << "no float Direct2D target here";
  draw({OverlayItem{"HDR on HDR display", 1.0f, true, OverlayPosition::TopLeft}}, 96, true);
  const auto pixels = read_back();
  ASSERT_FALSE(pixels.empty());
  float brightest = 0.0f;
  for (float p : pixels) brightest = std::max(brightest, p);
  EXPECT_NEAR(brightest, 2.5f, 0.05f);
  EXPECT_NEAR(at(pixels, 30, 19), kBoxOverGrey, 0.02f);
}

// Kept texts are drawn to the very same bytes as texts laid out and rendered
// anew, the first time and every time after, in SDR and HDR output.
TEST_F(OverlayDraw, KeptTextsDrawTheSamePixelsAsTextsDrawnAnew) {
  const struct {
    const char* name;
    DXGI_FORMAT format;
    bool hdr;
  } cases[] = {
      {"SDR", DXGI_FORMAT_B8G8R8A8_UNORM, false},
      {"HDR", DXGI_FORMAT_R16G16B16A16_FLOAT, true},
  };
  const std::vector<OverlayItem> items = panel_and_texts("12.3");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!make_target(c.format)) {
      ADD_FAILURE() << "no target";
      continue;
    }
    kept_.drop();
    const std::vector<uint8_t> anew = drawn_anew(items, c.hdr);
    ASSERT_FALSE(anew.empty());
    EXPECT_EQ(bytes_differing(drawn_kept(items, c.hdr), anew), 0u) << "first";
    ASSERT_EQ(kept_.texts.size(), items.size());
    for (const KeptOverlayText& kept : kept_.texts) EXPECT_TRUE(kept.bitmap) << kept.item.text;
    EXPECT_EQ(bytes_differing(drawn_kept(items, c.hdr), anew), 0u) << "kept";
  }
}

// A value that changes is drawn anew: the panel then shows the new value,
// exactly as drawing it anew would.
TEST_F(OverlayDraw, AChangedValueIsDrawnAnew) {
  ASSERT_TRUE(make_target(DXGI_FORMAT_B8G8R8A8_UNORM));
  const std::vector<uint8_t> before = drawn_kept(panel_and_texts("12.3"), false);
  const std::vector<uint8_t> after = drawn_kept(panel_and_texts("98.7"), false);
  ASSERT_FALSE(before.empty());
  EXPECT_GT(bytes_differing(before, after), 0u);
  EXPECT_EQ(bytes_differing(after, drawn_anew(panel_and_texts("98.7"), false)), 0u);
}

}  // namespace
}  // namespace gh
