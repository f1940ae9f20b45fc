/*
 * Builds JSON text piece by piece, Value deciding ahead of each value whether a comma is due.
 * Object and Array push onto first_ and closers_ together and End pops both, so End needs
 * something open. Key gets its comma through String, then sets afterKey_ so that its value gets
 * none.
 */
#include "cli/json_writer.h"

#include <cmath>
#include <cstdio>

namespace cli {

void JsonWriter::Value() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += ",";
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::Object() {
  Value();
  text_ += "{";
  first_.push_back(true);
  closers_.push_back('}');
  return *this;
}

JsonWriter& JsonWriter::Array() {
  Value();
  text_ += "[";
  first_.push_back(true);
  closers_.push_back(']');
  return *this;
}

JsonWriter& JsonWriter::End() {
  text_ += closers_.back();
  closers_.pop_back();
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  String(key);
  text_ += ":";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view s) {
  Value();
  text_ += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      text_ += '\\';
      text_ += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      text_ += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
      text_ += escaped;
    }
  }
  text_ += '"';
  return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value) {
  Value();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  Value();
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(value)) {
    text_ += "null";
    return *this;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  text_ += text;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  Value();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  Value();
  text_ += "null";
  return *this;
}

}  // namespace cli
