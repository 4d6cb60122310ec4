#pragma once
// Why the direct route is or is not in use, as the user reads it in the menu
// and in the information panel.
#include <string>

#include "capture/direct_status.h"
#include "ui/language.h"

namespace gh {

std::string direct_status_text(const DirectStatus& status, Language language);

}  // namespace gh
