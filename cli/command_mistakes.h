// The mistakes people make in the words of a command line, found before CLI11 parses them,
// so that the message names the mistake as it was made: a command mistyped ("unknown command
// 'sned' (did you mean 'send'?)", where CLI11 says only that a sub-command is required), and
// a voice number given where a receive or a send takes its file ("fz1 receive 3 out.wav",
// where CLI11 says that out.wav was not expected).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace cli {

// What is wrong with `words` (the arguments after the program's name) for `app`, in words
// for "fz1: ..."; nothing when they look right so far, or when they ask for help or the
// version (CLI11 answers those as it does).
std::optional<std::string> CommandLineMistake(const CLI::App& app, const std::vector<std::string>& words);

// Why `path`, given to a send, is no wave but one of the FZ-1's disk images or full dumps
// (named .img or .fzf, or of an image's size and no sound file), with the commands that take
// it; nothing otherwise.
std::optional<std::string> DiskGivenToSend(const std::string& path);

}  // namespace cli
