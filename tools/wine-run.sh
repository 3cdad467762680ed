#!/usr/bin/env bash
# Runs a Windows program under Wine and exits with the program's exit code.
#
#   tools/wine-run.sh [--xvfb[=WxHxD] [--monitor GEOMETRY[:OUTPUT]]...] [--timeout SECONDS]
#                     [--] PROGRAM [ARGS...]
#   tools/wine-run.sh --session [--xvfb...] [--timeout SECONDS] [--] COMMAND [ARGS...]
#
# --xvfb starts a virtual display of its own for the run (default
# 1280x1024x24); without it the program gets the caller's DISPLAY, if any.
# --monitor splits that display into monitors, the first the primary: each
# is an `xrandr --setmonitor` of GEOMETRY (W/mmW x H/mmH + X + Y) showing
# OUTPUT (default none; "screen" is the display's own). Wine sees them
# only while it leaves XRandR alone, so the run sets the prefix's
# UseXRandR to N until it ends; a run inside a session cannot split.
# --timeout ends a program that runs longer (exit code 124, as timeout(1)).
#
# The Wine prefix is $WINEPREFIX, by default ~/.cache/lumivale/wine-prefix.
# It is created on first use and kept. One run at a time owns a prefix (a
# lock inside it): runs that share one wait for each other, runs that
# should go in parallel give each its own WINEPREFIX. After the program
# ends the run stops what it started: the prefix's wineserver (and with it
# every Windows process left in the prefix) and its Xvfb, by process id.
# Starting and stopping Wine that way costs about 3 s a run.
#
# --session runs a Linux COMMAND (a test driver such as ctest) with a Wine
# server kept running for the prefix: the runs of wine-run.sh inside it
# that use the same prefix neither lock nor stop it, start in a fraction of
# a second, and may run in parallel. The session owns the prefix's lock
# and stops the server, with whatever the runs left, when COMMAND ends.
#
# Sourced (`source tools/wine-run.sh`), the file only defines the functions
# wine_env, wine_prefix_ready and wine_run for scripts that want them.

# Exports the environment every Wine command of ours runs with: the prefix,
# no debug channels (no "wine32 is missing" or fixme noise), no Mono or
# Gecko installer prompts and no menu entries written into the home folder.
# Wine reads Linux file names in the locale's encoding and takes the
# system's code page from the locale: a locale that is not UTF-8 would
# misread every name beyond ASCII, so such runs get C.UTF-8 (a Western
# system, code page 1252); a UTF-8 locale given (ja_JP.UTF-8 for a
# Japanese system) is kept.
wine_env() {
  export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivale/wine-prefix}
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
  if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then export LC_ALL=C.UTF-8; fi
}

# Creates the prefix unless an earlier call finished it. The caller holds
# the prefix's lock. Returns non-zero (with wineboot's output on standard
# error) if Wine could not set it up.
wine_prefix_ready() {
  wine_env
  [ -f "$WINEPREFIX/.lumivale-ready" ] && return 0
  local log="$WINEPREFIX/.lumivale-wineboot.log"
  mkdir -p "$WINEPREFIX"
  # "syswow64\rundll32.exe: c0000135" in the log is harmless: no 32-bit Wine.
  if ! { wineboot -i && wineserver -w; } >"$log" 2>&1 9>&-; then
    cat "$log" >&2
    return 1
  fi
  touch "$WINEPREFIX/.lumivale-ready"
}

# wine_run [--session] [--xvfb[=WxHxD]] [--timeout SECONDS] [--] PROGRAM [ARGS...]
# Runs PROGRAM as described at the top of this file and returns its exit
# code. It runs in a subshell of its own, so its traps and the variables it
# sets never reach the caller.
wine_run() (
  wine_run_here "$@"
)

# The body of wine_run, in the current shell: it sets traps and exports.
wine_run_here() {
  set -uo pipefail
  local screen="" limit="" session="" arg monitors=()
  while [ $# -gt 0 ]; do
    arg=$1
    case "$arg" in
      --session) session=1 ;;
      --xvfb) screen=1280x1024x24 ;;
      --xvfb=*) screen=${arg#--xvfb=} ;;
      --monitor) monitors+=("$2"); shift ;;
      --monitor=*) monitors+=("${arg#--monitor=}") ;;
      --timeout) limit=$2; shift ;;
      --timeout=*) limit=${arg#--timeout=} ;;
      --) shift; break ;;
      -*) echo "wine-run: unknown option $arg" >&2; return 2 ;;
      *) break ;;
    esac
    shift
  done
  if [ $# -eq 0 ]; then
    echo "usage: wine-run.sh [--session] [--xvfb[=WxHxD] [--monitor GEOMETRY[:OUTPUT]]...]" \
      "[--timeout SECONDS] [--] PROGRAM [ARGS...]" >&2
    return 2
  fi

  if [ ${#monitors[@]} -gt 0 ] && [ -z "$screen" ]; then
    echo "wine-run: --monitor splits the display of --xvfb" >&2
    return 2
  fi

  wine_env
  # What this run started, for wine_stop_started: globals, because the
  # traps may run after this function has returned. Inside a session of
  # the same prefix the server is the session's.
  WINE_RUN_PROGRAM="" WINE_RUN_XVFB="" WINE_RUN_WORK="" WINE_RUN_SERVER=1 WINE_RUN_SPLIT=""
  if [ -z "$session" ] && [ "${LUMIVALE_WINE_SESSION:-}" = "$WINEPREFIX" ]; then
    if [ ${#monitors[@]} -gt 0 ]; then
      echo "wine-run: a run inside a session cannot split the display" >&2
      return 2
    fi
    WINE_RUN_SERVER=""
  else
    mkdir -p "$WINEPREFIX"
    exec 9>"$WINEPREFIX/.lumivale-lock"
    flock 9
  fi
  trap 'wine_stop_started' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM

  if [ -n "$WINE_RUN_SERVER" ]; then
    wine_prefix_ready || return 1
  fi

  if [ -n "$screen" ]; then
    # Xvfb picks a free display number itself and writes it once it
    # accepts connections: no race with other servers on the machine.
    WINE_RUN_WORK=$(mktemp -d)
    local found="$WINE_RUN_WORK/display" i
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$found" >/dev/null 2>&1 9>&- &
    WINE_RUN_XVFB=$!
    for i in $(seq 100); do
      [ -s "$found" ] && break
      kill -0 "$WINE_RUN_XVFB" 2>/dev/null || break
      sleep 0.05
    done
    if [ ! -s "$found" ]; then
      echo "wine-run: Xvfb did not start" >&2
      return 1
    fi
    export DISPLAY=":$(head -n1 "$found")"
    local spec n=0
    for spec in "${monitors[@]}"; do
      n=$((n + 1))
      local output=none
      [[ "$spec" == *:* ]] && output=${spec#*:}
      if ! xrandr --setmonitor "MONITOR$n" "${spec%%:*}" "$output" >/dev/null 9>&-; then
        echo "wine-run: xrandr cannot make the monitor $spec" >&2
        return 1
      fi
    done
    [ $n -gt 0 ] && WINE_RUN_SPLIT=1
  fi

  local run=(wine)
  if [ -n "$session" ]; then
    # A persistent server: it stays up between the session's programs.
    wineserver -p 9>&-
  fi
  if [ -n "$WINE_RUN_SPLIT" ]; then
    # Before the first program that looks at the display: Wine takes the
    # monitors once, when its desktop starts.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f \
      </dev/null >/dev/null 2>&1 9>&-
  fi
  if [ -n "$session" ]; then
    # The prefix's system processes (services, device drivers) start now,
    # without the caller's standard streams: started by the first program,
    # they would inherit its output pipe and hold it open for the whole
    # session, and a test driver would wait for its end forever.
    wine wineboot </dev/null >/dev/null 2>&1 9>&-
    export LUMIVALE_WINE_SESSION=$WINEPREFIX
    run=()
  fi
  if [ -n "$limit" ]; then run=(timeout -k 5 "$limit" "${run[@]}"); fi
  # In the background, so that a signal to this shell is handled at once
  # rather than after the program ends; standard input stays the caller's.
  "${run[@]}" "$@" <&0 9>&- &
  WINE_RUN_PROGRAM=$!
  local status=0
  wait "$WINE_RUN_PROGRAM" || status=$?
  WINE_RUN_PROGRAM=""
  return "$status"
}

# Stops what wine_run_here started: the program if it still runs, every
# Windows process and the wineserver of the prefix (ours while we hold its
# lock), and the virtual display.
wine_stop_started() {
  [ -n "${WINE_RUN_PROGRAM:-}" ] && kill "$WINE_RUN_PROGRAM" 2>/dev/null
  if [ -n "${WINE_RUN_SPLIT:-}" ]; then
    wine reg delete 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /f \
      </dev/null >/dev/null 2>&1 9>&-
  fi
  if [ -n "${WINE_RUN_SERVER:-}" ]; then
    wineserver -k 9>&- 2>/dev/null
    wineserver -w 9>&- 2>/dev/null
  fi
  if [ -n "${WINE_RUN_XVFB:-}" ]; then
    kill "$WINE_RUN_XVFB" 2>/dev/null
    wait "$WINE_RUN_XVFB" 2>/dev/null
  fi
  [ -n "${WINE_RUN_WORK:-}" ] && rm -rf "$WINE_RUN_WORK"
  WINE_RUN_PROGRAM="" WINE_RUN_XVFB="" WINE_RUN_WORK="" WINE_RUN_SERVER="" WINE_RUN_SPLIT=""
}

# Run as a command, not sourced.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  wine_run_here "$@"
fi
