#pragma once
// Small helpers for looking into a menu tree and making formats.
#include <string>
#include <string_view>
#include <vector>

#include "capture/format_entry.h"
#include "ui/context_menu.h"

namespace gh::menu_test {

inline constexpr uint32_t kNv12 = fourcc('N', 'V', '1', '2');
inline constexpr uint32_t kP010 = fourcc('P', '0', '1', '0');
inline constexpr uint32_t kYuy2 = fourcc('Y', 'U', 'Y', '2');
inline constexpr uint32_t kUyvy = fourcc('U', 'Y', 'V', 'Y');
inline constexpr uint32_t kMjpg = fourcc('M', 'J', 'P', 'G');

inline FormatEntry format(uint32_t sub, uint32_t w, uint32_t h, uint32_t num, uint32_t den,
                          uint32_t index = 0, bool hdr = false) {
  FormatEntry e;
  e.subtype = fourcc_guid(sub);
  e.width = w;
  e.height = h;
  e.rate_num = num;
  e.rate_den = den;
  e.index = index;
  e.hdr = hdr;
  return e;
}

// The entry with a command identifier, anywhere in the tree; nullptr if none.
inline const MenuEntry* find_id(const std::vector<MenuEntry>& entries, uint32_t id) {
  for (const MenuEntry& e : entries) {
    if (e.kind != MenuKind::Submenu && e.kind != MenuKind::Separator && e.kind != MenuKind::Info &&
        e.id == id)
      return &e;
    if (const MenuEntry* inner = find_id(e.children, id)) return inner;
  }
  return nullptr;
}

// The submenu whose title begins with `title`, anywhere in the tree.
inline const MenuEntry* find_submenu(const std::vector<MenuEntry>& entries,
                                     std::string_view title) {
  for (const MenuEntry& e : entries) {
    if (e.kind == MenuKind::Submenu && std::string_view(e.text).substr(0, title.size()) == title)
      return &e;
    if (const MenuEntry* inner = find_submenu(e.children, title)) return inner;
  }
  return nullptr;
}

// Identifiers of the marked entries, in tree order.
inline void marked_ids(const std::vector<MenuEntry>& entries, std::vector<uint32_t>& out) {
  for (const MenuEntry& e : entries) {
    if (e.marked) out.push_back(e.id);
    marked_ids(e.children, out);
  }
}
inline std::vector<uint32_t> marked_ids(const std::vector<MenuEntry>& entries) {
  std::vector<uint32_t> out;
  marked_ids(entries, out);
  return out;
}

}  // namespace gh::menu_test
