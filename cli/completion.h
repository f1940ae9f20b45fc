// fz1 completion bash|zsh: the shell completion script of the command line as it stands,
// made from the parser itself (every sub-command, option and choice of value), so that it
// never lags behind. The package installs both (packaging/).
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace cli {

// The completion script of `app` for "bash" or "zsh".
std::string CompletionScript(const CLI::App& app, const std::string& shell);

class CompletionCommand {
 public:
  explicit CompletionCommand(CLI::App& app);
  CLI::App* Parser() const;
  int Run() const;

 private:
  CLI::App& app_;
  CLI::App* command_ = nullptr;
  std::string shell_;
};

}  // namespace cli
