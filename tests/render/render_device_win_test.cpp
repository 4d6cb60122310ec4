#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "render/renderer_win.h"

namespace gh {
namespace {

constexpr wchar_t kClassName[] = L"GlasshoundRendererTest";

HWND make_test_window(int width, int height) {
  static const ATOM registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, kClassName, L"renderer test", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

DXGI_SWAP_CHAIN_DESC1 swap_chain_desc(const Renderer& r) {
  DXGI_SWAP_CHAIN_DESC1 desc{};
  r.swap_chain->GetDesc1(&desc);
  return desc;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = make_test_window(320, 240);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    renderer.reset();
    if (window) DestroyWindow(window);
  }

  HWND window = nullptr;
  std::unique_ptr<Renderer> renderer;
};

TEST_F(RendererTest, MakesAFlipModelSwapChainWithOneFrameOfLatency) {
  ASSERT_EQ(create_renderer(window, 320, 240, renderer), S_OK);
  ASSERT_NE(renderer, nullptr);
  EXPECT_FALSE(renderer->adapter_name.empty());
  EXPECT_NE(renderer->back_buffer_view, nullptr);
  EXPECT_NE(renderer->overlay_target, nullptr);
  EXPECT_NE(renderer->d2d_context, nullptr);
  EXPECT_NE(renderer->dwrite, nullptr);
  EXPECT_FALSE(renderer->hdr_output);
  EXPECT_EQ(renderer->width, 320u);
  EXPECT_EQ(renderer->height, 240u);

  const DXGI_SWAP_CHAIN_DESC1 desc = swap_chain_desc(*renderer);
  EXPECT_EQ(desc.Width, 320u);
  EXPECT_EQ(desc.Height, 240u);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(desc.BufferCount, 2u);
  EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_FLIP_DISCARD);
  // Wine's GetDesc1 does not report scaling and flags; the flags that
  // ResizeBuffers repeats are the ones the swap chain was made with.
  EXPECT_TRUE(renderer->swap_chain_flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT);
  EXPECT_EQ((renderer->swap_chain_flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) != 0, renderer->tearing_supported);

  // Wine gives no waitable; a missing one never holds a frame back.
  if (!renderer->latency_waitable) {
    EXPECT_TRUE(latency_waitable_ready(*renderer));
  }
  EXPECT_EQ(renderer->swap_chain->Present(0, 0), S_OK);
}

// Where the swap chain has a frame-latency waitable (Windows), a frame waits
// for it, and each signal lets exactly one frame through. A semaphore stands
// in for the swap chain's object, which counts the same way.
TEST(LatencyWaitable, HoldsFramesBackUntilSignalledAndTakesOneSignalEach) {
  Renderer renderer;
  renderer.latency_waitable.reset(CreateSemaphoreW(nullptr, 0, 1, nullptr));
  ASSERT_TRUE(renderer.latency_waitable);
  EXPECT_FALSE(latency_waitable_ready(renderer));
  ASSERT_TRUE(ReleaseSemaphore(renderer.latency_waitable.get(), 1, nullptr));
  EXPECT_TRUE(latency_waitable_ready(renderer));
  EXPECT_FALSE(latency_waitable_ready(renderer));
}

TEST_F(RendererTest, AZeroSizedWindowGetsOnePixel) {
  ASSERT_EQ(create_renderer(window, 0, 0, renderer), S_OK);
  EXPECT_EQ(swap_chain_desc(*renderer).Width, 1u);
  EXPECT_EQ(swap_chain_desc(*renderer).Height, 1u);
  ASSERT_EQ(resize_renderer(*renderer, 640, 0), S_OK);
  EXPECT_EQ(renderer->width, 640u);
  EXPECT_EQ(renderer->height, 1u);
}

TEST_F(RendererTest, ResizeRemakesTheBufferViews) {
  ASSERT_EQ(create_renderer(window, 320, 240, renderer), S_OK);
  ASSERT_EQ(resize_renderer(*renderer, 640, 360), S_OK);
  const DXGI_SWAP_CHAIN_DESC1 desc = swap_chain_desc(*renderer);
  EXPECT_EQ(desc.Width, 640u);
  EXPECT_EQ(desc.Height, 360u);
  EXPECT_EQ(renderer->width, 640u);
  EXPECT_EQ(renderer->height, 360u);
  EXPECT_NE(renderer->back_buffer_view, nullptr);
  EXPECT_NE(renderer->overlay_target, nullptr);
  EXPECT_EQ(renderer->swap_chain->Present(0, 0), S_OK);
}

TEST_F(RendererTest, SwitchesBetweenSdrAndScRgbBuffers) {
  ASSERT_EQ(create_renderer(window, 320, 240, renderer), S_OK);
  ASSERT_EQ(renderer->dwrite->CreateTextFormat(L"DejaVu Sans", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                               DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 14.0f, L"",
                                               &renderer->text_formats.regular),
            S_OK);

  ASSERT_EQ(switch_output(*renderer, true), S_OK);
  EXPECT_TRUE(renderer->hdr_output);
  EXPECT_EQ(swap_chain_desc(*renderer).Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
  EXPECT_EQ(swap_chain_desc(*renderer).Width, 320u);
  EXPECT_NE(renderer->back_buffer_view, nullptr);
  ASSERT_NE(renderer->overlay_target, nullptr);
  EXPECT_EQ(renderer->overlay_target->GetPixelFormat().format, DXGI_FORMAT_R16G16B16A16_FLOAT);
  EXPECT_EQ(renderer->overlay_target->GetPixelFormat().alphaMode, D2D1_ALPHA_MODE_PREMULTIPLIED);
  EXPECT_EQ(renderer->text_formats.regular, nullptr);  // made again for the new output
  EXPECT_EQ(renderer->swap_chain->Present(0, 0), S_OK);

  ASSERT_EQ(switch_output(*renderer, false), S_OK);
  EXPECT_FALSE(renderer->hdr_output);
  EXPECT_EQ(swap_chain_desc(*renderer).Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  ASSERT_NE(renderer->overlay_target, nullptr);
  EXPECT_EQ(renderer->overlay_target->GetPixelFormat().format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(renderer->swap_chain->Present(0, 0), S_OK);
}

TEST_F(RendererTest, ADroppedBundleLetsTheNextOneUseTheWindow) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(create_renderer(window, 320, 240, renderer), S_OK) << i;
    EXPECT_EQ(renderer->swap_chain->Present(0, 0), S_OK) << i;
    renderer.reset();
  }
}

}  // namespace
}  // namespace gh
