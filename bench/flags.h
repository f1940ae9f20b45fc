// A benchmark's command line: options that each take a value ("--samples 36000"), as a table
// of the names and what each does with its value.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

namespace bench {

struct Flag {
  const char* name;                                 // "--samples"
  std::function<void(const std::string&)> take;  // stores the value (std::stoul may throw)
};

// An option whose value is a whole number, stored into `target`.
template <typename Number>
Flag NumberFlag(const char* name, Number& target) {
  return {name, [&target](const std::string& v) { target = static_cast<Number>(std::stoul(v)); }};
}
// An option whose value is kept as it is given.
inline Flag TextFlag(const char* name, std::string& target) {
  return {name, [&target](const std::string& v) { target = v; }};
}

// Takes every argument as a name of the table followed by its value; false on a name that is
// not there or a last one without its value.
inline bool ParseFlags(int argc, char** argv, std::initializer_list<Flag> flags) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const Flag* flag = nullptr;
    for (const Flag& f : flags) {
      if (name == f.name) flag = &f;
    }
    if (flag == nullptr || i + 1 >= argc) return false;
    flag->take(argv[++i]);
  }
  return true;
}

}  // namespace bench
