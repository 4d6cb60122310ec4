#pragma once
// The main window "CaptureVorschauFenster": its class, its procedure with the
// keys, the wheel and the private messages, and the 250 ms tick.
#include <windows.h>

#include "app/window_state_win.h"

namespace gh {

inline constexpr wchar_t kMainWindowClass[] = L"CaptureVorschauFenster";
inline constexpr UINT_PTR kTickTimerId = 1;
inline constexpr UINT kTickIntervalMs = 250;

// False when the class could not be registered.
bool register_main_window_class(HINSTANCE instance);
// Hidden, WS_OVERLAPPEDWINDOW, titled "Glasshound"; nullptr on failure.
HWND create_main_window(HINSTANCE instance);
// Attaches the state; until then every message goes to the default procedure.
void attach_window_state(HWND window, WindowState* state);
// Loads the big and small icons for the window's DPI.
void set_window_icons(HWND window);
// Dark or light title bar (best effort).
void set_title_bar_theme(HWND window, bool dark);

// One message of the thread's message loop. Alt+Enter for the main window is
// taken here, before translation and dispatch, and toggles full screen;
// every other message is translated and dispatched.
void dispatch_message(WindowState& ws, const MSG& msg);

// The 250 ms tick.
void run_tick(WindowState& ws);

}  // namespace gh
