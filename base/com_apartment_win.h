#pragma once
// Joins the calling thread to the multithreaded COM apartment for one scope
// (a thread's life, a worker's job), and leaves it again only if it joined.
#include <windows.h>

#include <objbase.h>

namespace gh {

class ComApartment {
 public:
  ComApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (joined_) CoUninitialize();
  }

 private:
  bool joined_;
};

}  // namespace gh
