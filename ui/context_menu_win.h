#pragma once
// The right-click menu on the main window: Windows menus made from the menu
// tree, shown at the cursor, and the chosen command carried out.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "app/window_state_win.h"
#include "audio/audio_shared.h"
#include "ui/context_menu.h"
#include "ui/menu_commands.h"

namespace gh {

struct MenuTraits {
  using handle_type = HMENU;
  static handle_type invalid() { return nullptr; }
  static void close(handle_type h) { DestroyMenu(h); }  // with its submenus
};
using UniqueMenu = UniqueWinHandle<MenuTraits>;

// The active sound endpoints the menu lists, inputs or outputs, in the order
// Windows gives them: the system's own unless a test supplies its own (none
// restores the system's).
using EndpointLister = std::vector<AudioEndpoint> (*)(bool inputs);
void set_menu_endpoint_lister(EndpointLister lister);

// A popup menu holding the tree; empty when the top-level menu cannot be
// made. Entries that cannot be added are left out.
UniqueMenu make_popup_menu(const std::vector<MenuEntry>& entries);

// Copies what the menu shows, each shared record locked only for its copy,
// and enumerates the devices and endpoints.
MenuSnapshot take_menu_snapshot(WindowState& ws);

// Runs command `id` of a menu built from `snapshot`.
void carry_out_menu_command(WindowState& ws, uint32_t id, const MenuSnapshot& snapshot);

// Builds the menu, shows it at the cursor and runs the chosen command.
void show_context_menu(WindowState& ws);

}  // namespace gh
