#!/usr/bin/env bash
# The Windows program end to end, as Windows starts it, under Wine on a
# virtual display: one case per run, inside the Wine session and on the
# display that tools/wine-run.sh started for it (1024 x 768; for the
# monitors-* cases 3200 x 1080, split into two monitors):
#
#   tools/wine-run.sh --session --xvfb=1024x768x24 -- bash program.sh CASE
#
# LUMIVALE_SCR names Lumivale.scr, LUMIVALE_E2E_HELPER the helper program
# (helper.cpp), LUMIVALE_VERSION the version the program was built as.
# The data folder is a scratch folder named in the registry value
# HKLM\Software\Lumivale BaseFolder, as the installer would name it.
# The screen is watched from outside with screenshots, keys and clicks come
# from xdotool. Exits non-zero, saying why, when the program misbehaves.
set -uo pipefail
SCR=${LUMIVALE_SCR:?LUMIVALE_SCR names Lumivale.scr}
HELPER=${LUMIVALE_E2E_HELPER:?LUMIVALE_E2E_HELPER names the helper program}
VERSION=${LUMIVALE_VERSION:?LUMIVALE_VERSION gives the version built}
CASE=${1:?usage: program.sh CASE}
: "${DISPLAY:?run inside tools/wine-run.sh --xvfb}"

WORK=$(mktemp -d)
DATA=$WORK/data
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "program.sh $CASE: $*" >&2
  exit 1
}

# Windows' name for a Linux path (Z:\...).
winpath() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }

registry() {
  wine reg "$@" >/dev/null 2>&1
}
set_base_folder() {
  registry add 'HKLM\Software\Lumivale' /v BaseFolder /t REG_SZ /d "$1" /f ||
    fail "cannot set the registry value"
}

# Starts Lumivale.scr with the given switches in the background: PROGRAM
# holds its process id (that of the Windows process).
start() {
  # Without the preview parent's input (descriptor 3): the parent's end
  # must come when the test closes it.
  wine "$SCR" "$@" </dev/null >"$WORK/program.out" 2>&1 3>&- &
  PROGRAM=$!
  PIDS+=("$PROGRAM")
}

# Waits at most SECONDS for the program to end; fails unless it exits 0.
expect_exit_0() {
  local seconds=$1 i status
  for ((i = 0; i < seconds * 10; i++)); do
    if ! kill -0 "$PROGRAM" 2>/dev/null; then
      wait "$PROGRAM"
      status=$?
      [ "$status" -eq 0 ] || fail "the program ended with exit code $status"
      return 0
    fi
    sleep 0.1
  done
  fail "the program did not end within $seconds s"
}

screenshot() {
  import -display "$DISPLAY" -window root "$1" 2>/dev/null
}

# The number of pixels in which the screen differs from the picture.
screen_differs_from() {
  screenshot "$WORK/shot.png" || { echo unknown; return; }
  compare -metric AE "$WORK/shot.png" "$1" null: 2>&1 | cut -d' ' -f1
}

# Waits at most SECONDS until the screen shows exactly the picture.
expect_screen() {
  local picture=$1 seconds=$2 start=$SECONDS differs=unknown
  while ((SECONDS - start < seconds)); do
    differs=$(screen_differs_from "$picture")
    [ "$differs" = "0" ] && return 0
    sleep 0.5
  done
  fail "the screen never showed $(basename "$picture") ($differs pixels differ)"
}

# Waits at most SECONDS for a visible X window titled exactly TITLE.
expect_window() {
  local title=$1 seconds=$2 start=$SECONDS
  while ((SECONDS - start < seconds)); do
    xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  fail "no window \"$title\" appeared"
}

# Waits at most SECONDS for the program's message dialog and checks its text.
expect_message() {
  local text=$1 seconds=$2 start=$SECONDS shown=""
  while ((SECONDS - start < seconds)); do
    shown=$(wine "$HELPER" texts TMessageForm 2>/dev/null | tr -d '\r')
    if [ -n "$shown" ]; then
      grep -qxF -- "$text" <<<"$shown" || fail "the message reads \"$shown\", not \"$text\""
      return 0
    fi
    sleep 0.3
  done
  fail "no message dialog appeared"
}

key() {
  xdotool key "$1" || fail "xdotool key $1 failed"
}

# A photo-like picture (plasma and noise), of the screen's size unless a
# size is given.
photo() {
  convert -seed "$2" -size "${3:-1024x768}" plasma:fractal -attenuate 0.3 +noise Gaussian \
    -depth 8 "PNG24:$1" || fail "ImageMagick cannot draw the photo"
}

# Waits at most SECONDS until the screen's rectangle GEOMETRY (WxH+X+Y, in
# the display's own coordinates) shows exactly the picture.
expect_region() {
  local picture=$1 geometry=$2 seconds=$3 start=$SECONDS differs=unknown
  while ((SECONDS - start < seconds)); do
    if screenshot "$WORK/shot.png" &&
      convert "$WORK/shot.png" -crop "$geometry" +repage "$WORK/region.png" 2>/dev/null; then
      differs=$(compare -metric AE "$WORK/region.png" "$picture" null: 2>&1 | cut -d' ' -f1)
      [ "$differs" = "0" ] && return 0
    fi
    sleep 0.5
  done
  fail "the screen at $geometry never showed $(basename "$picture") ($differs pixels differ)"
}

# The brightest channel of any pixel of the last screenshot's rectangle
# GEOMETRY, 0 to 255.
region_maximum() {
  convert "$WORK/shot.png" -crop "$1" +repage -depth 8 -format '%[fx:round(maxima.r*255)] %[fx:round(maxima.g*255)] %[fx:round(maxima.b*255)]' info: 2>/dev/null |
    tr ' ' '\n' | sort -n | tail -n1
}

# A show on two monitors, the picture each shows once the first transition
# is over. The display is split by tools/wine-run.sh --monitor: the primary
# 1920 x 1080 and a 1280 x 1024 monitor beside it, at the X offsets given.
expect_monitors() {
  local primary=$1 other=$2
  [ "$(wine "$HELPER" monitors 2>/dev/null | tr -d '\r' | wc -l)" = 2 ] ||
    fail "Wine sees the monitors as \"$(wine "$HELPER" monitors 2>/dev/null | tr -d '\r')\""
  case "$CASE" in
  monitors-each | monitors-left)
    # A photo of its own for each, of its size: shown as it is.
    photo "$DATA/photos/a.png" 7 1920x1080
    photo "$DATA/photos/b.png" 8 1280x1024
    mode=each
    ;;
  monitors-same)
    # One photo, fitted to each: the other monitor gets it at 1280 x 719
    # (the fit rounds down) between bands of dark noise.
    convert -size 1920x1080 xc:'#E00000' "PNG24:$DATA/photos/a.png"
    convert -size 1280x719 xc:'#E00000' "PNG24:$WORK/fitted.png"
    mode=same
    ;;
  monitors-primary)
    photo "$DATA/photos/a.png" 7 1920x1080
    convert -size 1280x1024 xc:black "PNG24:$WORK/black.png"
    mode=primary
    ;;
  esac
  printf '[Main]\r\nImageDelay=30\r\nMonitors=%s\r\n' "$mode" >"$DATA/config.ini"
  start /s
  expect_region "$DATA/photos/a.png" "1920x1080+$primary+0" 40
  case "$mode" in
  each) expect_region "$DATA/photos/b.png" "1280x1024+$other+0" 20 ;;
  same)
    expect_region "$WORK/fitted.png" "1280x719+$other+152" 20
    for band in "1280x152+$other+0" "1280x153+$other+871"; do
      [ "$(region_maximum "$band")" -lt 16 ] || fail "the band $band is not dark noise"
    done
    ;;
  primary) expect_region "$WORK/black.png" "1280x1024+$other+0" 20 ;;
  esac
  key a
  expect_exit_0 10
  [ "$(tr -d '\r' <"$DATA/config.ini" | sed -n 's/^Monitors=//p')" = "$mode" ] ||
    fail "config.ini lost the Monitors key: $(cat "$DATA/config.ini")"
}

config_delay() {
  tr -d '\r' <"$DATA/config.ini" 2>/dev/null | sed -n 's/^ImageDelay=//p'
}

# The controls inside the settings dialog's group boxes are seen: the label
# above the scroll bar, at (32, 37) in the centred client area, shows dark
# letters on the light face of the dialog (150 x 12 pixels, a fifth of them
# letters).
expect_dialog_controls_seen() {
  local letters
  screenshot "$WORK/dialog.png" || fail "no screenshot of the dialog"
  letters=$(convert "$WORK/dialog.png" -crop "150x12+$(((1024 - 412) / 2 + 32))+$(((768 - 265) / 2 + 37))" \
    -colorspace Gray -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  [ "${letters:-0}" -ge 100 ] && [ "${letters:-0}" -le 900 ] ||
    fail "the label inside the Delay box is not seen (${letters:-0} of 1800 pixels dark)"
}

# The settings dialog's client area is centred on the screen; the right
# arrow of its scroll bar lies at (320, 65) inside it.
click_scroll_bar_right_arrow() {
  xdotool mousemove $(((1024 - 412) / 2 + 320)) $(((768 - 265) / 2 + 65)) click 1 ||
    fail "xdotool click failed"
}

# Starts the settings dialog, checks that its controls are seen and clicks
# the scroll bar's right arrow.
open_settings_and_click_right_arrow() {
  start /c
  expect_window Lumivale 20
  sleep 1
  expect_dialog_controls_seen
  click_scroll_bar_right_arrow
  sleep 0.5
}

mkdir -p "$DATA/photos" "$DATA/transitions"
BASE=$(winpath "$DATA")
[ -n "$BASE" ] || fail "winepath gives no Windows path"
set_base_folder "$BASE"

case "$CASE" in
show)
  # The first photo comes up through the dissolve, exactly as prepared (a
  # photo of the screen's size is drawn unscaled), and any key ends the
  # show; the pause is written back clamped.
  photo "$DATA/photos/scene.png" 7
  printf '[Main]\r\nImageDelay=45\r\n' >"$DATA/config.ini"
  start /s
  expect_screen "$DATA/photos/scene.png" 40
  key a
  expect_exit_0 10
  [ "$(config_delay)" = "30" ] || fail "config.ini holds ImageDelay=$(config_delay), not 30"
  ;;
settings-enter | settings-escape)
  # The scroll bar's arrow moves the pause from 6 to 7; Enter keeps it,
  # Escape keeps the old value.
  printf '[Main]\r\nImageDelay=6\r\n' >"$DATA/config.ini"
  open_settings_and_click_right_arrow
  if [ "$CASE" = settings-enter ]; then key Return; want=7; else key Escape; want=6; fi
  expect_exit_0 10
  [ "$(config_delay)" = "$want" ] || fail "config.ini holds ImageDelay=$(config_delay), not $want"
  ;;
preview | preview-bad-parents)
  photo "$DATA/photos/scene.png" 11
  if [ "$CASE" = preview-bad-parents ]; then
    # No parent, 0, and a number that names no window: the preview ends at
    # once, cleanly.
    for args in "/p" "/p 0" "/p:0" "/p 4000000"; do
      start $args
      expect_exit_0 15
    done
  fi
  # A window of another program hands its place over: the preview puts its
  # child window over the whole of it, paints it, and ends when that window
  # goes (closed by its program, or with its program killed). What a
  # process draws into a child of another process's window is not shown
  # under Wine, so the child is checked rather than the screen; the
  # drawing itself is the backend tests' (tests/win32/host_test.cpp).
  for ending in close kill; do
    [ "$CASE" = preview ] && [ "$ending" = kill ] && break
    [ "$CASE" = preview-bad-parents ] && [ "$ending" = close ] && continue
    rm -f "$WORK/parent.in"
    mkfifo "$WORK/parent.in"
    wine "$HELPER" window <"$WORK/parent.in" >"$WORK/parent.out" 2>/dev/null &
    parent=$!
    PIDS+=("$parent")
    exec 3>"$WORK/parent.in"
    for ((i = 0; i < 100; i++)); do
      [ -s "$WORK/parent.out" ] && break
      sleep 0.1
    done
    hwnd=$(tr -d '\r\n' <"$WORK/parent.out")
    [ -n "$hwnd" ] || fail "the helper made no window"
    start /p "$hwnd"
    want="SSaver_Preview_Class SSaver_Preview_Window 0 0 400 300 painted"
    children=""
    for ((i = 0; i < 40; i++)); do
      sleep 0.5
      children=$(wine "$HELPER" children "$hwnd" 2>/dev/null | tr -d '\r')
      [ "$children" = "$want" ] && break
    done
    [ "$children" = "$want" ] || fail "the parent holds \"$children\", not \"$want\""
    if [ "$ending" = close ]; then exec 3>&-; else kill "$parent"; exec 3>&-; fi
    expect_exit_0 15
    wait "$parent" 2>/dev/null
  done
  ;;
install)
  # /d records the short path in system.ini's [boot] section and switches
  # the screen saver on.
  wine "$HELPER" saveractive 0 || fail "cannot switch the screen saver off"
  start /d
  expect_exit_0 30
  want=$(wine "$HELPER" shortpath "$(winpath "$SCR")" | tr -d '\r')
  ini="$WINEPREFIX/drive_c/windows/system.ini"
  got=$(tr -d '\r' <"$ini" | awk '/^\[/ { boot = tolower($0) == "[boot]" } boot && /^SCRNSAVE\.EXE=/ { sub(/^[^=]*=/, ""); print }')
  [ -n "$want" ] && [ "$got" = "$want" ] || fail "system.ini's SCRNSAVE.EXE is \"$got\", not \"$want\""
  [ "$(wine "$HELPER" saveractive | tr -d '\r')" = 1 ] || fail "the screen saver is not active"
  ;;
empty-photo-folder)
  start /s
  expect_message "No pictures in the photo folder (\"$BASE\\photos\\\")" 30
  key Return
  expect_exit_0 15
  ;;
invalid-data-folder | missing-registry-value)
  # Nothing is written anywhere: the program only tells and ends.
  if [ "$CASE" = invalid-data-folder ]; then
    shown="$BASE\\nowhere\\"
    set_base_folder "  $BASE\\nowhere  "
  else
    shown=""
    registry delete 'HKLM\Software\Lumivale' /v BaseFolder /f
  fi
  start /s
  expect_message "Invalid data folder: \"$shown\". Please reinstall Lumivale" 30
  key Return
  expect_exit_0 15
  [ ! -e "$DATA/config.ini" ] || fail "config.ini was written"
  ;;
read-only-config)
  # A settings file that cannot be written keeps its content; the program
  # still ends normally.
  printf '[Main]\r\nImageDelay=9\r\n' >"$DATA/config.ini"
  wine cmd /c attrib +r "$BASE\\config.ini" >/dev/null 2>&1
  open_settings_and_click_right_arrow
  key Return
  expect_exit_0 10
  [ "$(config_delay)" = 9 ] || fail "the read-only config.ini changed: $(cat "$DATA/config.ini")"
  ;;
bad-photos)
  # A file that is no picture and a JPEG claiming 30000 x 30000 pixels are
  # refused: the orange fallback comes up in their place, and a key still
  # ends the show.
  printf 'no picture at all' >"$DATA/photos/broken.jpg"
  convert -size 8x8 xc:red -quality 90 "$WORK/small.jpg"
  sof=$(LC_ALL=C grep -obUaP '\xff\xc0' "$WORK/small.jpg" | head -n1 | cut -d: -f1)
  [ -n "$sof" ] || fail "no frame header in the JPEG"
  cp "$WORK/small.jpg" "$DATA/photos/huge.jpg"
  printf '\x75\x30\x75\x30' | dd of="$DATA/photos/huge.jpg" bs=1 seek=$((sof + 5)) conv=notrunc status=none
  convert -size 1024x768 xc:'#FFC040' "PNG24:$WORK/orange.png"
  start /s
  expect_screen "$WORK/orange.png" 40
  key a
  expect_exit_0 10
  ;;
monitors-each | monitors-same | monitors-primary)
  expect_monitors 0 1920
  ;;
monitors-left)
  # The primary right of the other monitor, which Windows puts at x = -1280.
  expect_monitors 1280 0
  ;;
program-text)
  # --version and --help go to the standard output the program was given;
  # with none, and no console to attach to, they come up in a message box.
  out=$(wine "$SCR" --version </dev/null 2>/dev/null | tr -d '\r')
  [ "$out" = "Lumivale $VERSION" ] || fail "--version printed \"$out\""
  wine "$SCR" --help </dev/null 2>/dev/null | tr -d '\r' | grep -q '^Usage: lumivale ' ||
    fail "--help printed no usage"
  wine "$SCR" --version </dev/null >&- 2>/dev/null &
  PROGRAM=$!
  PIDS+=("$PROGRAM")
  expect_window Lumivale 30
  shown=$(wine "$HELPER" texts '#32770' 2>/dev/null | tr -d '\r')
  grep -qxF "Lumivale $VERSION" <<<"$shown" || fail "the message box reads \"$shown\""
  key Return
  expect_exit_0 15
  ;;
*)
  fail "unknown case"
  ;;
esac
echo "program.sh $CASE: passed"
