// JSON for scripts (--json): a writer that puts the commas and quotes where they go. Strings
// are bytes as the FZ-1's files hold them: printable ASCII as it is, every other byte as
// \u00XX, so any name is valid JSON and none is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace cli {

class JsonWriter {
 public:
  JsonWriter& Object();
  JsonWriter& Array();
  JsonWriter& End();  // of the innermost object or array
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(std::int64_t value);
  JsonWriter& Number(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // Key and value at once.
  template <typename T>
  JsonWriter& Field(std::string_view key, const T& value) {
    Key(key);
    if constexpr (std::is_same_v<T, bool>) return Bool(value);
    else if constexpr (std::is_floating_point_v<T>) return Number(static_cast<double>(value));
    else if constexpr (std::is_integral_v<T>) return Number(static_cast<std::int64_t>(value));
    else return String(value);
  }
  // The text, ended by a newline once everything opened is ended.
  std::string Text() const { return text_ + "\n"; }

 private:
  void Value();  // a comma before every value but the first of its object or array
  std::string text_;
  std::vector<bool> first_;   // by open object or array: no value in it yet
  std::vector<char> closers_;
  bool afterKey_ = false;
};

}  // namespace cli
