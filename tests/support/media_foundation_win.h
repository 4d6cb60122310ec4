#pragma once
// COM (multithreaded) and Media Foundation for a test's thread, as the
// capture thread has them. Derived fixtures call MediaFoundationTest::SetUp
// first and MediaFoundationTest::TearDown last.
#include <gtest/gtest.h>
#include <mfapi.h>
#include <objbase.h>

namespace gh::test {

class MediaFoundationTest : public testing::Test {
 protected:
  void SetUp() override {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(com)) << std::hex << com;
    com_ = true;
    const HRESULT mf = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    ASSERT_TRUE(SUCCEEDED(mf)) << std::hex << mf;
    mf_ = true;
  }
  void TearDown() override {
    if (mf_) MFShutdown();
    if (com_) CoUninitialize();
    mf_ = com_ = false;
  }

 private:
  bool com_ = false;
  bool mf_ = false;
};

}  // namespace gh::test
