#!/usr/bin/env bash
# The Debian package on this machine, as a desktop user meets it: installs
# it with apt-get, runs it from the PATH, lets an unprivileged user make it
# their screen saver, has the xscreensaver daemon run the show and the
# settings app show its description and preview, has swayidle start the
# show on a headless Wayland compositor of that user, then purges it and
# checks that nothing of it is left.
#
#   bash tests/package/run.sh build-pkg/lumivale_<version>_<arch>.deb
#
# It needs root and changes the system while it runs, so it is not part of
# ctest: bash tools/package.sh --test runs it, and so does .ci/run after
# the other suites.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(realpath "${1:?usage: $0 <package.deb>}")
if [ "$(id -u)" -ne 0 ]; then
  echo "package test: run as root (it installs and removes the package)" >&2
  exit 2
fi
bash tools/setup.sh package

fail() {
  echo "package test: FAIL: $*" >&2
  exit 1
}
step() { echo "package test: $*"; }

if dpkg-query -W -f='${Status}\n' lumivale 2>/dev/null | grep -q ' installed$'; then
  fail "lumivale is installed already; remove it first"
fi

scratch=$(mktemp -d /tmp/lumivale-package-XXXXXX)
chmod 711 "$scratch"
user_home=$scratch/home
# The user's runtime folder, as a desktop session has one: the program's
# instance marker goes there and leaves with the scratch folder.
user_run=$scratch/run
mkdir "$user_home" "$user_run"
chown nobody:nogroup "$user_home" "$user_run"
chmod 700 "$user_run"
pids=()
installed=no
cleanup() {
  set +e
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  if [ "$installed" = yes ]; then
    apt-get -o DPkg::Lock::Timeout=900 purge -y -qq lumivale >/dev/null 2>&1
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# --- the package's own record ------------------------------------------------
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
grep -qw fonts-liberation <<<"$depends" || fail "Depends lacks fonts-liberation: $depends"
grep -qw xscreensaver <<<"$(dpkg-deb -f "$deb" Suggests)" || fail "xscreensaver is not suggested"
# Every library the program links (its NEEDED entries; the libraries those
# load come with their own packages' dependencies) belongs to a package it
# depends on.
mkdir "$scratch/unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
names=" $(sed 's/([^)]*)//g; s/|/,/g; s/,/ /g' <<<"$depends" | tr -s ' ') "
# dpkg records a library under /lib or /usr/lib (merged /usr), by its link or
# its file: the first of these names it knows gives the owner.
owner_of() {
  local path
  for path in "$1" "$(realpath "$1")"; do
    for name in "$path" "${path#/usr}" "/usr$path"; do
      if dpkg -S "$name" >/dev/null 2>&1; then
        dpkg -S "$name" | head -1 | cut -d: -f1
        return
      fi
    done
  done
}
checked=0
while read -r lib; do
  checked=$((checked + 1))
  owner=$(owner_of "$lib")
  [ -n "$owner" ] || fail "no package owns $lib"
  [[ "$names" == *" $owner "* ]] || fail "$lib comes from $owner, which Depends does not name"
done < <(
  unpacked=$scratch/unpacked/usr/libexec/xscreensaver/lumivale
  ldd "$unpacked" | awk -v needed=" $(objdump -p "$unpacked" | awk '$1 == "NEEDED" { printf "%s ", $2 }')" \
    '$2 == "=>" && $3 ~ /^\// && index(needed, " " $1 " ") { print $3 }'
)
[ "$checked" -ge 5 ] || fail "only $checked linked libraries found: is objdump there?"
step "dependencies name every library the program links ($checked)"

# --- install ------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$deb" \
  >"$scratch/apt.log" 2>&1 || fail "apt-get install: $(tail -5 "$scratch/apt.log")"
installed=yes
files=$(dpkg -L lumivale)
while read -r f; do
  [ -e "$f" ] || [ -L "$f" ] || fail "$f is listed but missing"
done <<<"$files"
[ "$(command -v lumivale)" = /usr/bin/lumivale ] || fail "lumivale is not on the PATH"
[ "$(lumivale --version)" = "Lumivale $version" ] || fail "--version: $(lumivale --version)"
[ "$(man -w lumivale)" = /usr/share/man/man6/lumivale.6.gz ] || fail "man lumivale finds no page"
step "installed: lumivale $version on the PATH, its manual page found"

# --- a desktop user on a display without a window manager ----------------------
display=70
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
as_user() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i HOME="$user_home" XDG_RUNTIME_DIR="$user_run" DISPLAY=":$display" \
    PATH=/usr/local/bin:/usr/bin:/bin "$@"
}
program=/usr/libexec/xscreensaver/lumivale

# The processes of the user that run Pattern (an extended regular
# expression matched against the whole command line).
user_processes() {
  local pattern=$1 pid
  for pid in $(pgrep -u nobody); do
    [ -r "/proc/$pid/cmdline" ] || continue
    if tr '\0' ' ' <"/proc/$pid/cmdline" | sed 's/ $//' | grep -Eqx "$pattern"; then echo "$pid"; fi
  done
}
wait_for() {
  local pattern=$1 seconds=$2 found
  for _ in $(seq $((seconds * 5))); do
    found=$(user_processes "$pattern" | head -1)
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    sleep 0.2
  done
  return 1
}
wait_gone() {
  for _ in $(seq $(($2 * 5))); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.2
  done
  return 1
}

as_user lumivale /d || fail "lumivale /d failed"
grep -qF "\"Lumivale\"  $program /s" "$user_home/.xscreensaver" ||
  fail "/d did not register the installed program: $(cat "$user_home/.xscreensaver")"
grep -qx 'mode:[[:space:]]*one' "$user_home/.xscreensaver" || fail "/d did not select it"
data=$user_home/.local/share/lumivale
[ "$(readlink "$data/photos")" = /usr/share/lumivale/photos ] ||
  fail "the user's data folder does not show the starter photos"
[ "$(ls "$data/transitions")" = "$(ls /usr/share/lumivale/transitions)" ] ||
  fail "the user's data folder lacks the starter transitions"
step "lumivale /d registered $program /s and made $data"

# The daemon runs the registered entry with its window in XSCREENSAVER_WINDOW.
as_user xscreensaver --no-splash >"$scratch/daemon.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do as_user xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.2; done
as_user xscreensaver-command -activate >/dev/null
saver=$(wait_for "$program /s" 15) || fail "the daemon did not start the saver: $(cat "$scratch/daemon.log")"
tr '\0' '\n' <"/proc/$saver/environ" | grep -Eq '^XSCREENSAVER_WINDOW=0x[0-9a-fA-F]+$' ||
  fail "the saver has no XSCREENSAVER_WINDOW"
# A show of photos, not a blank window: many colours on the screen.
colours=0
for _ in $(seq 20); do
  sleep 1
  colours=$(DISPLAY=":$display" import -window root png:- 2>/dev/null | identify -format '%k' - 2>/dev/null || echo 0)
  [ "$colours" -gt 1000 ] && break
done
[ "$colours" -gt 1000 ] || fail "the screen shows $colours colours, no photo"
step "the daemon runs $program /s (pid $saver) and it draws photos ($colours colours)"
as_user xscreensaver-command -deactivate >/dev/null
wait_gone "$saver" 10 || fail "the saver did not end when the daemon stopped it"
grep -qx 'ImageDelay=6' "$data/config.ini" || fail "the pause was not saved in the user's folder"
step "the saver ended on the daemon's SIGTERM and saved the pause in $data/config.ini"

# The settings app reads the description; its preview pane runs the command
# the description gives ("-s"; the user's entry says "/s") with the pane's
# window appended.
as_user xscreensaver-settings >"$scratch/settings.log" 2>&1 &
settings=$!
pids+=("$settings")
preview=$(wait_for "$program -s --window-id 0x[0-9a-fA-F]+" 30) ||
  fail "the settings app's preview did not run the description's command: $(cat "$scratch/settings.log")"
if grep -i 'lumivale' "$scratch/settings.log"; then fail "the settings app complains about Lumivale"; fi
step "the settings app read lumivale.xml and previews with it (pid $preview)"
kill "$settings"
wait "$settings" 2>/dev/null || true
if ! wait_gone "$preview" 10; then kill "$preview" 2>/dev/null || true; fi
as_user xscreensaver-command -exit >/dev/null 2>&1 || true

# --- the same user on a Wayland desktop ------------------------------------------
# Headless sway of the user's own, with a keyboard on its seat (a wtype that
# waits, as a session has a keyboard); the README's swayidle recipe starts
# the show, a key ends it.
wl_run=$scratch/wayland
mkdir "$wl_run"
chown nobody:nogroup "$wl_run"
chmod 700 "$wl_run"
printf 'output HEADLESS-1 resolution 1280x720\nxwayland disable\n' >"$scratch/sway.config"
# A prefix, not a function: a job started with it in the background is the
# program itself (setpriv and env exec it), so its pid is the one to stop.
as_wayland_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups
  env -i HOME="$user_home" XDG_RUNTIME_DIR="$wl_run" WAYLAND_DISPLAY=wayland-1
  PATH=/usr/local/bin:/usr/bin:/bin)
"${as_wayland_user[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$scratch/sway.config" >"$scratch/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$wl_run/wayland-1" ] && break; sleep 0.2; done
[ -S "$wl_run/wayland-1" ] || fail "headless sway did not start: $(tail -5 "$scratch/sway.log")"
"${as_wayland_user[@]}" wtype -s 86400000 -k Shift_L &
pids+=($!)
sleep 0.5
"${as_wayland_user[@]}" swayidle timeout 2 'lumivale /s' >"$scratch/swayidle.log" 2>&1 &
idle=$!
pids+=("$idle")
saver=$(wait_for "lumivale /s" 15) || fail "swayidle did not start the show: $(cat "$scratch/swayidle.log")"
tr '\0' '\n' <"/proc/$saver/environ" | grep -q '^WAYLAND_DISPLAY=' || fail "the show has no WAYLAND_DISPLAY"
colours=0
for _ in $(seq 20); do
  sleep 1
  colours=$("${as_wayland_user[@]}" grim -t png - 2>/dev/null | identify -format '%k' - 2>/dev/null || echo 0)
  [ "$colours" -gt 1000 ] && break
done
[ "$colours" -gt 1000 ] || fail "the compositor shows $colours colours, no photo"
step "on headless sway, swayidle starts lumivale /s (pid $saver) and it draws photos ($colours colours)"
"${as_wayland_user[@]}" wtype a
# The key ends the show; swayidle goes before its next timeout.
wait_gone "$saver" 5 || fail "the show did not end on a key"
kill "$idle"
grep -qx 'ImageDelay=6' "$data/config.ini" || fail "the pause was not saved in the user's folder"
step "a key ended the show on Wayland and the pause was saved"

# --- removal --------------------------------------------------------------------
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
pids=()
apt-get -o DPkg::Lock::Timeout=900 purge -y -qq lumivale >"$scratch/apt.log" 2>&1 ||
  fail "apt-get purge: $(tail -5 "$scratch/apt.log")"
installed=no
[ -z "$(dpkg-query -W -f='${Status}' lumivale 2>/dev/null | grep -v not-installed)" ] ||
  fail "dpkg still knows lumivale: $(dpkg-query -W -f='${Status}' lumivale)"
while read -r f; do
  case "$f" in
  /etc | /usr | /usr/bin | /usr/libexec | /usr/share | /usr/share/man | /usr/share/man/man6) ;;
  /usr/libexec/xscreensaver | /usr/share/xscreensaver | /usr/share/xscreensaver/config)
    # Shared with xscreensaver, which stays installed.
    ;;
  *) if [ -e "$f" ] || [ -L "$f" ]; then fail "$f is left after the purge"; fi ;;
  esac
done <<<"$files"
step "purged: no file of the package is left, /etc/lumivale is gone"
step "all passed"
