/*
 * Turns the description of a command line held by a CLI::App into a shell completion script. Walk
 * flattens the tree of sub-commands into a list of Nodes, Tables prints that list as three shell
 * functions made of case statements, and CompletionScript puts them in front of a fixed bash or
 * zsh body that calls them at completion time. CompletionCommand registers itself with the same
 * parser and keeps a reference to it, so the script is made when Run is called and covers what is
 * registered by then.
 */
#include "cli/completion.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <sstream>
#include <vector>

#include "cli/commands.h"

namespace cli {

namespace {

struct OptionWords {
  std::vector<std::string> names;  // --long and -s
  std::string description;
  bool takesValue = false;
  std::vector<std::string> values;  // the choices of its value, when it has a set of them
};

// A sub-command's place ("", "/disk", "/disk/list"), its sub-commands and its options.
struct Node {
  std::string path;
  std::vector<std::pair<std::string, std::string>> commands;  // name, description
  std::vector<OptionWords> options;
};

// The first clause of a description, short enough for a completion menu.
std::string Short(const std::string& text) {
  // When no such character is found the position is npos, and substr takes the whole text. "print
  // it (twice)" gives "print it ", whose last space the loop below removes.
  std::string s = text.substr(0, text.find_first_of(":;(\n"));
  // The cut falls on the last space at or before index 67, so at most 67 characters and the three
  // dots make 70.
  if (s.size() > 70) s = s.substr(0, s.rfind(' ', 67)) + "...";
  while (!s.empty() && (s.back() == ' ' || s.back() == ',')) s.pop_back();
  return s;
}

// The choices a check such as CLI::IsMember names in the type: "TEXT:{left,right,sum}".
std::vector<std::string> Choices(const std::string& type) {
  std::vector<std::string> values;
  // For "TEXT:{left,right,sum}" open is 5 and close is 20, so 14 characters between them are split
  // at the commas. The search for the closing brace starts at the opening one; without an opening
  // one both are npos.
  const std::size_t open = type.find('{'), close = type.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return values;
  std::stringstream list(type.substr(open + 1, close - open - 1));
  for (std::string v; std::getline(list, v, ',');)
    if (!v.empty()) values.push_back(v);
  return values;
}

// Adds the node of `app` and then, by recursion, those below it, so a parent stands before its
// children. The path grows by one name a level: "", "/disk", "/disk/list".
void Walk(const CLI::App& app, const std::string& path, std::vector<Node>& nodes) {
  Node node;
  node.path = path;
  // Given a filter, CLI11 returns the registered sub-commands that pass it, not just the ones
  // parsed. An empty group marks a sub-command as hidden from the help, and it is left out here
  // too.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* a) { return !a->get_group().empty(); })) {
    node.commands.push_back({sub->get_name(), Short(sub->get_description())});
  }
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_positional()) continue;
    OptionWords words;
    for (const std::string& l : opt->get_lnames()) words.names.push_back("--" + l);
    for (const std::string& s : opt->get_snames()) words.names.push_back("-" + s);
    if (words.names.empty()) continue;
    words.description = Short(opt->get_description());
    // An option of type size 0 counts as a switch. It gets no entry in _fz1_value, so the word
    // after it is completed as if the switch were not there.
    words.takesValue = opt->get_type_size() != 0;
    words.values = Choices(opt->get_type_name());
    node.options.push_back(std::move(words));
  }
  // Pushed before the recursion, which may move the vector's storage; nothing here holds a
  // reference into it. The filter below must match the one above, or a command would be offered
  // without a node of its own.
  nodes.push_back(node);
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* a) { return !a->get_group().empty(); }))
    Walk(*sub, path + "/" + sub->get_name(), nodes);
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// Text in single quotes for a shell.
std::string Quoted(const std::string& text) {
  std::string q = "'";
  // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
  // added and the string opened again: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The functions both scripts share: the sub-commands, options and values of each place.
std::string Tables(const std::vector<Node>& nodes, bool described) {
  // With `described` each word is printed as name:description on a line of its own, which the zsh
  // body splits by lines and gives to _describe. Without it the bare names are echoed on one line,
  // which bash splits at spaces.
  std::string s = "_fz1_commands() {\n  case $1 in\n";
  for (const Node& n : nodes) {
    // A place without sub-commands gets no case, so the function prints nothing there and both
    // scripts go on to offer files.
    if (n.commands.empty()) continue;
    std::vector<std::string> words;
    for (const auto& [name, what] : n.commands) words.push_back(described ? Quoted(name + ":" + what) : name);
    s += "    " + Quoted(n.path) + ") " + (described ? "print -rl -- " : "echo ") + Joined(words) + " ;;\n";
  }
  s += "  esac\n}\n_fz1_options() {\n  case $1 in\n";
  for (const Node& n : nodes) {
    std::vector<std::string> words;
    for (const OptionWords& o : n.options)
      for (const std::string& name : o.names) {
        words.push_back(described ? Quoted(name + ":" + o.description) : name);
      }
    if (!words.empty()) s += "    " + Quoted(n.path) + ") " + (described ? "print -rl -- " : "echo ") + Joined(words) + " ;;\n";
  }
  s += "  esac\n}\n# 0 when the option takes a value; its choices, when it has a set of them, printed.\n"
       "_fz1_value() {\n  case \"$1 $2\" in\n";
  for (const Node& n : nodes)
    for (const OptionWords& o : n.options) {
      if (!o.takesValue) continue;
      std::vector<std::string> patterns;
      // The place and the option form one case word, since the same option may take different
      // values in different places. Two spellings in "/disk" become two patterns joined by a bar,
      // each quoted whole with its space.
      for (const std::string& name : o.names) patterns.push_back(Quoted(n.path + " " + name));
      // An option with no set of choices echoes an empty line and still returns 0; the scripts
      // take that success with empty output as a request for file names.
      s += "    " + [&] {
        std::string p;
        for (const std::string& x : patterns) p += (p.empty() ? "" : "|") + x;
        return p;
      }() + ") echo " + Joined(o.values) + "; return 0 ;;\n";
    }
  // Reached by switches and unknown options: the status 1 makes the scripts ignore the previous
  // word.
  s += "  esac\n  return 1\n}\n";
  return s;
}

// The place of the words before the one completed: each word that is a sub-command of the
// place so far goes into it.
constexpr const char* kBashScript = R"SH(_fz1() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} node="" i values
  for ((i = 1; i < COMP_CWORD; i++)); do
    case " $(_fz1_commands "$node") " in
      *" ${COMP_WORDS[i]} "*) node="$node/${COMP_WORDS[i]}" ;;
    esac
  done
  if [[ $prev == -* ]] && values=$(_fz1_value "$node" "$prev"); then
    if [[ -n $values ]]; then
      COMPREPLY=($(compgen -W "$values" -- "$cur"))
    else
      COMPREPLY=($(compgen -f -- "$cur"))
    fi
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_fz1_options "$node")" -- "$cur"))
  elif [[ -n $(_fz1_commands "$node") ]]; then
    COMPREPLY=($(compgen -W "$(_fz1_commands "$node")" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _fz1 fz1
)SH";

// zsh counts words from 1 and the first is the program, so the walk starts at 2. The (I) subscript
// gives 0 when no entry matches "word:*", which leaves the place as it is. The last line runs the
// function, because the file itself is the body autoloaded at the first completion.
constexpr const char* kZshScript = R"SH(_fz1() {
  local node="" i values
  local -a commands options
  for ((i = 2; i < CURRENT; i++)); do
    commands=(${(f)"$(_fz1_commands "$node")"})
    if (( ${commands[(I)${words[i]}:*]} )); then node="$node/${words[i]}"; fi
  done
  if [[ ${words[CURRENT-1]} == -* ]] && values=$(_fz1_value "$node" "${words[CURRENT-1]}"); then
    if [[ -n $values ]]; then
      compadd -- ${=values}
    else
      _files
    fi
    return
  fi
  commands=(${(f)"$(_fz1_commands "$node")"})
  if [[ $PREFIX == -* ]]; then
    options=(${(f)"$(_fz1_options "$node")"})
    _describe -t options 'option' options
  elif (( ${#commands} )); then
    _describe -t commands 'command' commands
  else
    _files
  fi
}
_fz1 "$@"
)SH";

}  // namespace

std::string CompletionScript(const CLI::App& app, const std::string& shell) {
  std::vector<Node> nodes;
  Walk(app, "", nodes);
  // Whatever is not "zsh" gets the bash script; the check on SHELL lets only the two names
  // through. The #compdef line has to be the first of the file, as compinit looks for it there.
  if (shell == "zsh")
    return "#compdef fz1\n# zsh completion for fz1, made by fz1 completion zsh from its command line.\n" +
           Tables(nodes, true) + kZshScript;
  return "# bash completion for fz1, made by fz1 completion bash from its command line.\n" + Tables(nodes, false) +
         kBashScript;
}

// `app` is kept by reference and read again in Run, so it must outlive this object.
CompletionCommand::CompletionCommand(CLI::App& app) : app_(app) {
  command_ = app.add_subcommand("completion", "print the shell completion script for bash or zsh (the package installs "
                                              "both)");
  command_->add_option("SHELL", shell_, "bash or zsh")->required()->check(CLI::IsMember({"bash", "zsh"}));
  command_->footer("bash: source <(fz1 completion bash), or put it in ~/.local/share/bash-completion/completions/fz1. "
                   "zsh: fz1 completion zsh > ~/.zfunc/_fz1 with ~/.zfunc in fpath before compinit.");
}

CLI::App* CompletionCommand::Parser() const { return command_; }

int CompletionCommand::Run() const {
  std::cout << CompletionScript(app_, shell_);
  return kExitDone;
}

}  // namespace cli
