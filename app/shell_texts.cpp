#include "app/shell_texts.h"

namespace gh {

std::string shell_text(std::string_view german) { return std::string(german); }

std::string fill_text(std::string_view german, std::string_view value) {
  std::string text(german);
  const auto at = text.find("{}");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace gh
