// Help that shows a sub-command's positional of several paths in words of its own ("IMG
// [IMG2] DIR", "OUT.fzf|OUT.img FROM..."), where CLI11 would show only its name and counts.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace cli {

class PathsHelp : public CLI::Formatter {
 public:
  explicit PathsHelp(std::string words) : words_(std::move(words)) {}
  std::string make_option_usage(const CLI::Option* opt) const override {
    return Paths(opt) ? words_ : CLI::Formatter::make_option_usage(opt);
  }
  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    return Paths(opt) ? words_ : CLI::Formatter::make_option_name(opt, positional);
  }
  std::string make_option_opts(const CLI::Option* opt) const override {
    return Paths(opt) ? " REQUIRED" : CLI::Formatter::make_option_opts(opt);
  }

 private:
  static bool Paths(const CLI::Option* opt) { return opt->get_positional() && opt->get_expected_max() > 1; }
  std::string words_;
};

}  // namespace cli
