#!/usr/bin/env bash
# tests/host/help_session.sh: )help in the terminal session, typed under tmux: the entries
# of +, i. and / come from the reference built into the interpreter, and a spelling with no
# entry says so. Usage: help_session.sh ZU. Exits 77 (a skip) when tmux is absent.
set -uo pipefail
zu="$1"
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

socket="zu-help-$$"
home="$(mktemp -d)"
cleanup() {
    tmux -L "$socket" kill-server >/dev/null 2>&1
    rm -rf "$home"
}
trap cleanup EXIT

tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
failures=0

# Waits up to 10 seconds for the pane to show the text.
wait_for() {
    local text="$1"
    for _ in $(seq 100); do
        tmux_ capture-pane -p -J -S -200 -t help | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    return 1
}

check() {
    local typed="$1" expected="$2"
    tmux_ send-keys -t help -l "$typed"
    tmux_ send-keys -t help Enter
    if ! wait_for "$expected"; then
        echo "FAILED: '$typed' did not show '$expected'; the screen:"
        tmux_ capture-pane -p -J -S -200 -t help
        failures=$((failures + 1))
    fi
    tmux_ send-keys -t help Enter
    tmux_ clear-history -t help
}

cd "$home" || exit 1
tmux_ new-session -d -s help -x 100 -y 50 "env HOME=$home TERM=xterm LANG=C.UTF-8 $zu"
wait_for "   " || { echo "FAILED: no prompt"; exit 1; }
check ')help +' '`+` Conjugate'
check ')help i.' '`i.` Integers'
check ')help /' '`/` Insert'
check ')help nothing.' 'no reference entry for nothing.'
if ((failures)); then exit 1; fi
echo "passed"
