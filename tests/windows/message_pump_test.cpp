/*
 * Runs ProcessPendingMessages against a real window and the test thread's own message queue. Each
 * test posts messages, calls the pump once, then looks at the count kept by the window procedure
 * and at what is left in the queue.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "common/base/message_pump.hpp"

namespace varto {
namespace {

// A global, because a window procedure is a plain function without access to the fixture; SetUp
// sets it back to zero.
int handled = 0;

LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    ++handled;
    // A message that arrives while the pump is at work is handled too.
    if (lParam == 1) ::PostMessageW(window, WM_APP, 0, 0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

class MessagePumpTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CountingProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"FTPVartoPumpTest";
    ::RegisterClassW(&windowClass);
    // A message-only window: it is never shown but receives posted messages. The class stays
    // registered after the first test, so later registrations in the same process fail and the
    // window is made from the existing class.
    window_ = ::CreateWindowW(L"FTPVartoPumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    handled = 0;
    MSG stale;
    // Throws away whatever creating the window or an earlier test left in this thread's queue.
    while (::PeekMessageW(&stale, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override { ::DestroyWindow(window_); }

  HWND window_ = nullptr;
};

TEST_F(MessagePumpTest, HandlesQueuedMessagesAndThoseArrivingMeanwhile) {
  ::PostMessageW(window_, WM_APP, 0, 0);
  ::PostMessageW(window_, WM_APP, 0, 1);
  ::PostMessageW(window_, WM_APP, 0, 0);
  const ULONGLONG start = ::GetTickCount64();
  ProcessPendingMessages();
  // Three messages posted by the test and one that the second of them posts. At half a second each
  // that is 2000 ms; the bound of 1900 leaves room for the coarse tick count.
  EXPECT_EQ(handled, 4);
  // Every handled message costs its half second: a lower bound, not a speed.
  EXPECT_GE(::GetTickCount64() - start, 1900U);
  MSG left;
  EXPECT_FALSE(::PeekMessageW(&left, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessagePumpTest, EmptyQueueReturnsWithoutHandlingAnything) {
  ProcessPendingMessages();
  EXPECT_EQ(handled, 0);
}

TEST_F(MessagePumpTest, QuitRequestIsLeftForTheThreadsLoop) {
  ::PostMessageW(window_, WM_APP, 0, 0);
  ::PostQuitMessage(7);
  ProcessPendingMessages();
  EXPECT_EQ(handled, 1);
  MSG quit;
  // Taking the quit message out also keeps it from reaching a later test on this thread. Its
  // wParam is the exit code given to PostQuitMessage.
  ASSERT_TRUE(::PeekMessageW(&quit, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(quit.wParam, 7U);
}

}  // namespace
}  // namespace varto
