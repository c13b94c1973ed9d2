#pragma once
// One move-only owner for every kind of Win32 handle: the handle type, its
// empty value and its close function make the type.
#include <windows.h>

#include <utility>

namespace varto::win {

template <typename Handle, auto Close, Handle Empty = Handle{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Empty)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.handle_, Empty));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  [[nodiscard]] Handle Get() const { return handle_; }
  [[nodiscard]] bool Valid() const { return handle_ != Empty; }
  explicit operator bool() const { return Valid(); }

  // For out-parameters of the API: closes what is held first.
  Handle* Put() {
    Reset();
    return &handle_;
  }

  void Reset(Handle handle = Empty) {
    if (handle_ != Empty) Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Empty;
};

inline void CloseKernelHandle(HANDLE handle) { ::CloseHandle(handle); }
inline void CloseRegistryKey(HKEY key) { ::RegCloseKey(key); }
inline void CloseEventSource(HANDLE source) { ::DeregisterEventSource(source); }
inline void FreeLocalMemory(void* memory) { ::LocalFree(memory); }
inline void CloseServiceObject(SC_HANDLE service) { ::CloseServiceHandle(service); }
inline void DeleteGdiObject(HGDIOBJ object) { ::DeleteObject(object); }
inline void DestroyMenuHandle(HMENU menu) { ::DestroyMenu(menu); }

using UniqueKernelObject = UniqueHandle<HANDLE, CloseKernelHandle>;
using UniqueRegistryKey = UniqueHandle<HKEY, CloseRegistryKey>;
using UniqueEventSource = UniqueHandle<HANDLE, CloseEventSource>;
using UniqueLocalMemory = UniqueHandle<void*, FreeLocalMemory>;
using UniqueServiceHandle = UniqueHandle<SC_HANDLE, CloseServiceObject>;
using UniqueGdiObject = UniqueHandle<HGDIOBJ, DeleteGdiObject>;
using UniqueMenu = UniqueHandle<HMENU, DestroyMenuHandle>;

}  // namespace varto::win
