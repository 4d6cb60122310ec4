#pragma once
// The text of a status code as the user sees it.
#include <cstdint>
#include <string>

namespace gh {

// "0x" and eight lower-case hexadecimal digits.
std::string hresult_text(int32_t hresult);

}  // namespace gh
