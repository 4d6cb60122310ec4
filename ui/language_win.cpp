#include "ui/language_win.h"

#include <windows.h>

namespace gh {

uint16_t windows_ui_language() {
  return static_cast<uint16_t>(GetUserDefaultUILanguage());
}

}  // namespace gh
