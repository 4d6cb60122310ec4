#pragma once
// A strict JSON pull reader: the program's own files (settings, test source
// descriptions) are read with it. It keeps no tree; the caller asks for the
// value it expects next and gets false on anything else.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "base/utf8.h"

namespace gh::json {

// Deep enough for any of our files (settings nest four levels), shallow
// enough that the recursive reader cannot exhaust the stack on a hostile file.
constexpr int kMaxDepth = 64;

// Whether the bytes are well-formed UTF-8 (no overlongs, no encoded
// surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view s);
// Length of the well-formed sequence that starts at s[i]; 0 when there is none.
size_t utf8_sequence_length(std::string_view s, size_t i);
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Whether a JSON number's magnitude is at least 1, judged from its text.
bool magnitude_at_least_one(std::string_view num);
// An integer takes only numbers written without fraction and exponent.
std::optional<int64_t> integer_value(std::string_view num);

// The nearest value of T; a number beyond T's range is rejected, one too small
// for T reads as a zero of its sign.
template <typename T>
std::optional<T> float_value(std::string_view num) {
  T v{};
  const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude_at_least_one(num)) return std::nullopt;
    return num.front() == '-' ? -T(0) : T(0);
  }
  if (ec != std::errc() || end != num.data() + num.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// ---------------------------------------------------------------------------
// Reader: a strict pull reader over text already known to be valid UTF-8.

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // True when nothing but white space is left.
  bool at_end() {
    skip_space();
    return pos_ == text_.size();
  }

  bool next_is(char c) {
    skip_space();
    return pos_ < text_.size() && text_[pos_] == c;
  }

  bool take_null() { return take_word("null"); }

  bool read_bool(bool& out) {
    if (take_word("true")) {
      out = true;
      return true;
    }
    if (take_word("false")) {
      out = false;
      return true;
    }
    return false;
  }

  bool read_string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
      } else if (!read_escape(out)) {
        return false;
      }
    }
    return false;
  }

  // The text of a number in JSON's grammar, or none.
  std::optional<std::string_view> read_number() {
    skip_space();
    const size_t start = pos_;
    take_raw('-');
    if (take_raw('0')) {
      // no further integer digits after a leading zero
    } else if (!take_digits()) {
      return std::nullopt;
    }
    if (take_raw('.') && !take_digits()) return std::nullopt;
    if (take_raw('e') || take_raw('E')) {
      if (!take_raw('+')) take_raw('-');
      if (!take_digits()) return std::nullopt;
    }
    return text_.substr(start, pos_ - start);
  }

  // Reads an object; on_member(key) must read the member's value. A key given
  // twice (after unescaping) is an error.
  template <typename OnMember>
  bool read_object(OnMember&& on_member) {
    if (!take('{') || !enter()) return false;
    std::set<std::string> seen;
    if (!take('}')) {
      do {
        std::string key;
        if (!read_string(key) || !take(':')) return false;
        const auto [it, fresh] = seen.insert(std::move(key));
        if (!fresh) duplicate_key_ = true;
        if (!fresh || !on_member(*it)) return false;
      } while (take(','));
      if (!take('}')) return false;
    }
    --depth_;
    return true;
  }

  // Whether reading stopped at a key given twice in one object.
  bool duplicate_key() const { return duplicate_key_; }

  // Reads an array; on_element() must read one element.
  template <typename OnElement>
  bool read_array(OnElement&& on_element) {
    if (!take('[') || !enter()) return false;
    if (!take(']')) {
      do {
        if (!on_element()) return false;
      } while (take(','));
      if (!take(']')) return false;
    }
    --depth_;
    return true;
  }

  // Reads and checks any value, keeping nothing.
  bool skip_value() {
    skip_space();
    if (pos_ == text_.size()) return false;
    switch (text_[pos_]) {
      case '{':
        return read_object([this](const std::string&) { return skip_value(); });
      case '[':
        return read_array([this] { return skip_value(); });
      case '"': {
        std::string ignored;
        return read_string(ignored);
      }
      case 't':
      case 'f': {
        bool ignored = false;
        return read_bool(ignored);
      }
      case 'n':
        return take_null();
      default:
        return read_number().has_value();
    }
  }

 private:
  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool take(char c) {
    skip_space();
    return take_raw(c);
  }

  bool take_raw(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool take_digits() {
    const size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return pos_ != start;
  }

  bool take_word(std::string_view word) {
    skip_space();
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool enter() { return ++depth_ <= kMaxDepth; }

  std::optional<uint32_t> read_hex4() {
    if (text_.size() - pos_ < 4) return std::nullopt;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_++];
      uint32_t d = 0;
      if (c >= '0' && c <= '9') {
        d = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
      v = v * 16 + d;
    }
    return v;
  }

  // After a backslash. A \u escape of a surrogate must be a high surrogate
  // followed by a \u escape of a low one: a lone half has no UTF-8 form.
  bool read_escape(std::string& out) {
    if (pos_ == text_.size()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    const auto unit = read_hex4();
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
    uint32_t cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (!take_raw('\\') || !take_raw('u')) return false;
      const auto low = read_hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool duplicate_key_ = false;
};


}  // namespace gh::json
