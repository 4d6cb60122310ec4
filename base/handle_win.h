/*
 * Ties a Win32 handle to a scope through one move-only template. A traits type supplies the handle
 * type, the value that means no handle, and the call that closes it. Moving from an owner or
 * calling release() leaves that value behind, so the destructor then closes nothing.
 */
#pragma once
// Owners of Win32 handles: each closes its handle exactly once.
#include <windows.h>

#include <utility>

namespace gh {

template <typename Traits>
class UniqueWinHandle {
 public:
  using handle_type = typename Traits::handle_type;
  UniqueWinHandle() = default;
  explicit UniqueWinHandle(handle_type h) : h_(h) {}
  UniqueWinHandle(UniqueWinHandle&& o) noexcept : h_(std::exchange(o.h_, Traits::invalid())) {}
  UniqueWinHandle& operator=(UniqueWinHandle&& o) noexcept {
    // The source is emptied first, then reset closes the handle held until now. Without the self
    // check, a move onto itself would lose the handle unclosed.
    if (this != &o) reset(std::exchange(o.h_, Traits::invalid()));
    return *this;
  }
  UniqueWinHandle(const UniqueWinHandle&) = delete;
  UniqueWinHandle& operator=(const UniqueWinHandle&) = delete;
  ~UniqueWinHandle() { reset(); }

  handle_type get() const { return h_; }
  explicit operator bool() const { return h_ != Traits::invalid(); }
  // Gives up ownership without closing: the caller must close the handle.
  handle_type release() { return std::exchange(h_, Traits::invalid()); }
  // h must not be the handle already held, which would be closed and then stored.
  void reset(handle_type h = Traits::invalid()) {
    if (h_ != Traits::invalid()) Traits::close(h_);
    h_ = h;
  }

 private:
  handle_type h_ = Traits::invalid();
};

// Kernel objects whose "no handle" value is NULL (events, threads, processes).
struct KernelHandleTraits {
  using handle_type = HANDLE;
  static handle_type invalid() { return nullptr; }
  static void close(handle_type h) { CloseHandle(h); }
};
using UniqueHandle = UniqueWinHandle<KernelHandleTraits>;

// File handles, whose "no handle" value is INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using handle_type = HANDLE;
  // CreateFileW returns this on failure, not NULL.
  static handle_type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(handle_type h) { CloseHandle(h); }
};
using UniqueFile = UniqueWinHandle<FileHandleTraits>;

struct IconTraits {
  using handle_type = HICON;
  static handle_type invalid() { return nullptr; }
  static void close(handle_type h) { DestroyIcon(h); }
};
using UniqueIcon = UniqueWinHandle<IconTraits>;

struct ModuleTraits {
  using handle_type = HMODULE;
  static handle_type invalid() { return nullptr; }
  // Drops one reference; the module stays loaded while others remain.
  static void close(handle_type h) { FreeLibrary(h); }
};
using UniqueModule = UniqueWinHandle<ModuleTraits>;

}  // namespace gh
