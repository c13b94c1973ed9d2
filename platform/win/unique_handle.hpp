#pragma once
// One move-only owner for every kind of Win32 handle: the handle type, its
// empty value and its close function make the type. Beside it, guards for
// the pairs that are no handle of their own: a window's device context, a
// painting, an object selected into a device context.
#include <windows.h>

#include <type_traits>
#include <utility>

namespace varto::win {

// INVALID_HANDLE_VALUE is a cast, which no template argument can be: a type
// whose empty value it is names it by its number.
inline constexpr LONG_PTR kInvalidHandleNumber = -1;

template <typename Handle, auto Close, auto Empty = Handle{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  [[nodiscard]] Handle Get() const { return handle_; }
  [[nodiscard]] bool Valid() const { return handle_ != EmptyValue(); }
  explicit operator bool() const { return Valid(); }

  // For out-parameters of the API: closes what is held first.
  Handle* Put() {
    Reset();
    return &handle_;
  }

  void Reset(Handle handle = EmptyValue()) {
    if (handle_ != EmptyValue()) Close(handle_);
    handle_ = handle;
  }

  // Gives the handle to a new owner, which closes it from now on.
  [[nodiscard]] Handle Release() { return std::exchange(handle_, EmptyValue()); }

 private:
  static Handle EmptyValue() {
    if constexpr (std::is_same_v<decltype(Empty), Handle>) {
      return Empty;
    } else {
      return reinterpret_cast<Handle>(Empty);  // NOLINT(performance-no-int-to-ptr)
    }
  }

  Handle handle_ = EmptyValue();
};

inline void CloseKernelHandle(HANDLE handle) { ::CloseHandle(handle); }
inline void CloseFindHandle(HANDLE search) { ::FindClose(search); }
inline void CloseRegistryKey(HKEY key) { ::RegCloseKey(key); }
inline void CloseEventSource(HANDLE source) { ::DeregisterEventSource(source); }
inline void FreeLocalMemory(void* memory) { ::LocalFree(memory); }
inline void CloseServiceObject(SC_HANDLE service) { ::CloseServiceHandle(service); }
inline void DeleteFontObject(HFONT font) { ::DeleteObject(font); }
inline void DeleteBitmapObject(HBITMAP bitmap) { ::DeleteObject(bitmap); }
inline void DeleteMemoryDc(HDC dc) { ::DeleteDC(dc); }
inline void DestroyMenuHandle(HMENU menu) { ::DestroyMenu(menu); }

using UniqueKernelObject = UniqueHandle<HANDLE, CloseKernelHandle>;
// CreateFile's and CreateToolhelp32Snapshot's: INVALID_HANDLE_VALUE when
// they fail.
using UniqueFileHandle = UniqueHandle<HANDLE, CloseKernelHandle, kInvalidHandleNumber>;
// FindFirstFile's search.
using UniqueFindHandle = UniqueHandle<HANDLE, CloseFindHandle, kInvalidHandleNumber>;
using UniqueRegistryKey = UniqueHandle<HKEY, CloseRegistryKey>;
using UniqueEventSource = UniqueHandle<HANDLE, CloseEventSource>;
using UniqueLocalMemory = UniqueHandle<void*, FreeLocalMemory>;
using UniqueServiceHandle = UniqueHandle<SC_HANDLE, CloseServiceObject>;
using UniqueFont = UniqueHandle<HFONT, DeleteFontObject>;
using UniqueBitmap = UniqueHandle<HBITMAP, DeleteBitmapObject>;
// CreateCompatibleDC's.
using UniqueMemoryDc = UniqueHandle<HDC, DeleteMemoryDc>;
using UniqueMenu = UniqueHandle<HMENU, DestroyMenuHandle>;

// GetDC's device context of a window, released with the scope.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;

  [[nodiscard]] HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A window's painting between BeginPaint and EndPaint.
class Painting {
 public:
  explicit Painting(HWND window) : window_(window), dc_(::BeginPaint(window, &paint_)) {}
  ~Painting() { ::EndPaint(window_, &paint_); }
  Painting(const Painting&) = delete;
  Painting& operator=(const Painting&) = delete;

  [[nodiscard]] HDC Dc() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// A font or bitmap selected into a device context; the one it replaced is
// selected back with the scope. (Only regions give HGDI_ERROR; these fail
// with null.)
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), replaced_(::SelectObject(dc, object)) {}
  ~Selection() {
    if (replaced_ != nullptr) ::SelectObject(dc_, replaced_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ replaced_;
};

}  // namespace varto::win
