#pragma once
// The card naming dialog "EingabeFenster": a small modal window over the
// main window with a prompt, a name field, "OK" and "Abbrechen".
#include <windows.h>

#include <string>

#include "app/window_state_win.h"

namespace gh {

inline constexpr wchar_t kDialogWindowClass[] = L"EingabeFenster";
inline constexpr int kNameFieldId = 100;

// Asks for the card's own name and stores it when the user accepts. Returns
// when the dialog has closed; the main window's messages are handled in the
// dialog's loop meanwhile. A quit message that ends the dialog is posted
// again, so the program still ends. Returns true when a name was stored.
bool ask_card_name(WindowState& ws, const std::string& link, const std::string& windows_name);

}  // namespace gh
