#pragma once
// A GUID as a plain 16-byte value, so that platform-neutral code can name
// media subtypes. Layout and field order are those of the Windows GUID.
#include <cstdint>
#include <cstring>

namespace gh {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  friend bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
  }
};
static_assert(sizeof(Guid) == 16);

// {XXXXXXXX-0000-0010-8000-00AA00389B71}: the base of the FOURCC media subtypes.
constexpr Guid fourcc_guid(uint32_t first) {
  return Guid{first, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
bool has_fourcc_base(const Guid& g);

}  // namespace gh
