#include "app/command_line.h"

#include <algorithm>

namespace gh {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Argument 0: quotes toggle, nothing is escaped.
size_t take_program_name(std::string_view s, std::vector<std::string>& out) {
  std::string arg;
  bool quoted = false;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (is_space(c) && !quoted) {
      break;
    } else {
      arg += c;
    }
  }
  out.push_back(std::move(arg));
  return i;
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  size_t i = take_program_name(s, out);
  for (;;) {
    while (i < s.size() && is_space(s[i])) ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          arg += '"';  // "" inside quotes is a literal quote
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (is_space(c) && !quoted) break;
      arg += c;
      ++i;
    }
    out.push_back(std::move(arg));
  }
  return out;
}

StartOptions parse_start_options(const std::vector<std::string>& args) {
  auto has = [&](std::string_view opt) {
    return std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), opt) != args.end();
  };
  StartOptions o;
  if (has("--vergleich")) {
    o.mode = StartMode::Comparison;
  } else if (has("--probe")) {
    o.mode = StartMode::Probe;
    o.probe_frames = has("--frames");
  } else {
    const auto theme = std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--theme");
    o.light_theme = theme != args.end() && theme + 1 != args.end() && *(theme + 1) == "light";
  }
  return o;
}

}  // namespace gh
