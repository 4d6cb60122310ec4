#pragma once
// A fixture with the program's picture passes, made afresh for each test on
// one Direct3D 11 device for the whole suite.
#include <gtest/gtest.h>

#include <memory>

#include "render/picture_passes_win.h"
#include "support/d3d_test_device_win.h"

namespace gh::test {

class PicturePassesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    gpu_ = std::make_unique<D3dTestDevice>();
    if (FAILED(make_test_device(*gpu_))) gpu_.reset();
  }
  static void TearDownTestSuite() { gpu_.reset(); }

  void SetUp() override {
    ASSERT_NE(gpu_, nullptr) << "no Direct3D 11 device";
    ASSERT_HRESULT_SUCCEEDED(passes_.create(gpu_->device.Get()));
  }

  ID3D11Device* device() { return gpu_->device.Get(); }
  ID3D11DeviceContext* context() { return gpu_->context.Get(); }

  PicturePasses passes_;
  static inline std::unique_ptr<D3dTestDevice> gpu_;
};

}  // namespace gh::test
