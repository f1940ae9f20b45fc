#!/usr/bin/env bash
# The shell completion an installation holds completes fz1's words in a real bash and a real
# zsh: the build folder installed into a temporary prefix; each shell started in a tmux server
# of this run's own, the installed script loaded as the shell's completion system loads it
# (bash: complete -p fz1 names its function; zsh: compinit finds _fz1 in the fpath), a few
# words typed with Tab, and the screen waited on until the completed words are there.
#   completion_check.sh CMAKE BUILD
set -euo pipefail
cmake=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/fz1-completion-XXXXXX")
# One tmux server for each shell: a new session asked of a server that is still ending after
# kill-server fails with "server exited unexpectedly".
socket=
sockets=()
trap 'for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2>/dev/null || true; done; rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
prefix=$work/prefix
bash_script=$prefix/share/bash-completion/completions/fz1
zsh_script=$prefix/share/zsh/vendor-completions/_fz1
for f in "$bash_script" "$zsh_script"; do
  [ -s "$f" ] || { echo "the installation holds no $f"; exit 1; }
done
mkdir "$work/home"

# Waits up to 60 s for the pane to show TEXT (tmux tells no change, so the screen is looked at
# every 50 ms); fails with the screen otherwise.
expect_screen() {
  local text=$1 what=$2 i
  for ((i = 0; i < 1200; i++)); do
    if tmux -L "$socket" capture-pane -p -t check | grep -qF -- "$text"; then
      echo "$what: completes to \"$text\""
      return 0
    fi
    sleep 0.05
  done
  echo "$what: the screen never showed \"$text\":"
  tmux -L "$socket" capture-pane -p -t check
  exit 1
}
# Types WORDS and a Tab on a fresh line.
type_tab() {
  tmux -L "$socket" send-keys -t check C-u
  tmux -L "$socket" send-keys -t check -l "$1"
  tmux -L "$socket" send-keys -t check Tab
}
start() {
  socket="fz1-completion-$$-${#sockets[@]}"
  sockets+=("$socket")
  tmux -L "$socket" new-session -d -s check -x 160 -y 40 \
    "env -i HOME=$work/home TERM=xterm PATH=$prefix/bin:/usr/bin:/bin $1"
}

start "bash --norc --noprofile"
tmux -L "$socket" send-keys -t check -l "PS1='bash\$ '; source '$bash_script'; complete -p fz1"
tmux -L "$socket" send-keys -t check Enter
expect_screen "complete -o filenames -F _fz1 fz1" "bash: complete -p fz1"
type_tab "fz1 dump b"
expect_screen "fz1 dump build" "bash: fz1 dump b"
type_tab "fz1 send --channel l"
expect_screen "fz1 send --channel left" "bash: fz1 send --channel l"
type_tab "fz1 voice set x.fzv --loop-8-cr"
expect_screen "--loop-8-crossfade" "bash: fz1 voice set x.fzv --loop-8-cr"

start "zsh -f"
tmux -L "$socket" send-keys -t check -l "PS1='zsh%# '; fpath=('${zsh_script%/*}' \$fpath); autoload -U compinit; compinit -u -d '$work/zcompdump'; print re''ady"
tmux -L "$socket" send-keys -t check Enter
expect_screen "ready" "zsh: compinit"
type_tab "fz1 voice sh"
expect_screen "fz1 voice show" "zsh: fz1 voice sh"
type_tab "fz1 disk list x.img --js"
expect_screen "fz1 disk list x.img --json" "zsh: fz1 disk list x.img --js"
type_tab "fz1 dump build x.fzf src --keys chr"
expect_screen "--keys chromatic" "zsh: fz1 dump build --keys chr"
