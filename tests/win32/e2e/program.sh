#!/usr/bin/env bash
# The Windows program end to end, as Windows starts it, under Wine on a
# virtual display: one case per run, inside the Wine session and on the
# display that tools/wine-run.sh started for it (1024 x 768; the dialogs at
# 144 dpi take 1920 x 1080; the monitors-* cases 3200 x 1080, split into two
# monitors):
#
#   tools/wine-run.sh --session --xvfb=1024x768x24 -- bash program.sh CASE
#
# LUMIVALE_SCR names Lumivale.scr, LUMIVALE_SETUP its installer,
# LUMIVALE_E2E_HELPER the helper program (helper.cpp), LUMIVALE_VERSION the
# version the program was built as, LUMIVALE_LOCALES a folder holding the
# ja_JP.UTF-8 locale (for the cases on a Japanese system).
# Most cases name a scratch data folder in the registry value
# HKLM\Software\Lumivale BaseFolder, as an administrator would; the cases of
# a user's own installation start from a user with nothing of Lumivale set
# up (fresh_user) and a Pictures folder of their own, and put back what they
# changed in the prefix.
# The screen is watched from outside with screenshots, keys and clicks come
# from xdotool. Exits non-zero, saying why, when the program misbehaves.
set -uo pipefail
SCR=${LUMIVALE_SCR:?LUMIVALE_SCR names Lumivale.scr}
SETUP=${LUMIVALE_SETUP:?LUMIVALE_SETUP names the installer}
HELPER=${LUMIVALE_E2E_HELPER:?LUMIVALE_E2E_HELPER names the helper program}
VERSION=${LUMIVALE_VERSION:?LUMIVALE_VERSION gives the version built}
LOCALES=${LUMIVALE_LOCALES:?LUMIVALE_LOCALES names the folder of the Japanese locale}
CASE=${1:?usage: program.sh CASE}
: "${DISPLAY:?run inside tools/wine-run.sh --xvfb}"

WORK=$(mktemp -d)
DATA=$WORK/data
PIDS=()
UNDO=()
cleanup() {
  local pid undo
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for undo in "${UNDO[@]}"; do eval "$undo"; done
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
# The data value of a registry value (reg query's last column).
registry_value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
set_base_folder() {
  registry add 'HKLM\Software\Lumivale' /v BaseFolder /t REG_SZ /d "$1" /f ||
    fail "cannot set the registry value"
}
# No data folder named anywhere: not the user's, nor the machine's in either
# view.
remove_base_folders() {
  registry delete 'HKCU\Software\Lumivale' /f
  registry delete 'HKLM\Software\Lumivale' /f /reg:64
  registry delete 'HKLM\Software\Lumivale' /f /reg:32
}

# The user's own folders in the prefix.
LOCAL_APPDATA="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local"
USER_DATA="$LOCAL_APPDATA/Lumivale"
SHELL_FOLDERS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'

# Every case starts on a new round: the round an earlier case's show left
# in the user's folder would change which photo comes first.
rm -f "$USER_DATA/round"
UNDO+=("rm -f '$USER_DATA/round'")

# A user with nothing of Lumivale set up: no data folder named, none made
# yet, and the Pictures folder moved to $WORK/pictures (a new prefix's
# Pictures is the Linux home folder). What it changes is put back at the
# end.
fresh_user() {
  remove_base_folders
  rm -rf "$USER_DATA"
  mkdir -p "$WORK/pictures"
  registry add "$SHELL_FOLDERS" /v "My Pictures" /t REG_EXPAND_SZ /d "$(winpath "$WORK/pictures")" /f ||
    fail "cannot move the Pictures folder"
  UNDO+=("registry add '$SHELL_FOLDERS' /v 'My Pictures' /t REG_EXPAND_SZ /d '%USERPROFILE%\\Pictures' /f"
    "rm -rf '$USER_DATA'" "remove_base_folders")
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

# Starts the show on a red and a blue photo with the [Main] keys of SETTINGS
# (CR LF between them) and waits for the first to come up whole: FIRST and
# SECOND are then the names of the photo shown and of the other one.
start_red_and_blue() {
  local i f
  convert -size 1024x768 xc:'#E00000' "PNG24:$DATA/photos/red.png" &&
    convert -size 1024x768 xc:'#0000E0' "PNG24:$DATA/photos/blue.png" ||
    fail "ImageMagick cannot draw the photos"
  printf '[Main]\r\n%b\r\n' "$1" >"$DATA/config.ini"
  start /s
  first=""
  for ((i = 0; i < 80; i++)); do
    if screenshot "$WORK/shot.png"; then
      for f in red blue; do
        [ "$(compare -metric AE "$WORK/shot.png" "$DATA/photos/$f.png" null: 2>&1 | cut -d' ' -f1)" = 0 ] &&
          first=$f
      done
    fi
    [ -n "$first" ] && break
    sleep 0.5
  done
  [ -n "$first" ] || fail "no photo came up"
  if [ "$first" = red ]; then second=blue; else second=red; fi
}

# Opens a window of the helper (at the X Y WIDTH HEIGHT given, if any),
# kept open while descriptor 3 is; PARENT is the helper, HWND its window.
helper_window() {
  local i
  rm -f "$WORK/parent.in"
  mkfifo "$WORK/parent.in"
  wine "$HELPER" window "$@" <"$WORK/parent.in" >"$WORK/parent.out" 2>/dev/null &
  parent=$!
  PIDS+=("$parent")
  exec 3>"$WORK/parent.in"
  for ((i = 0; i < 100; i++)); do
    [ -s "$WORK/parent.out" ] && break
    sleep 0.1
  done
  hwnd=$(tr -d '\r\n' <"$WORK/parent.out")
  [ -n "$hwnd" ] || fail "the helper made no window"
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

# Waits at most SECONDS until the screen shows one of the photos of FOLDER
# as the show fits it: scaled to fit the screen, centred. Compared inside
# the photo's place at 48 x 36 pixels (resampling filters differ in detail,
# not in the picture); prints the photo's name.
expect_one_of_photos() {
  local folder=$1 seconds=$2 start=$SECONDS f w h fw fh best=unknown
  local -a names=() crops=()
  for f in "$folder"/*; do
    read -r w h < <(identify -format '%w %h' "$f")
    # The place of the photo on the screen, without its outer tenth.
    fw=$((w * 768 > h * 1024 ? 1024 : (w * 768 + h / 2) / h))
    fh=$((w * 768 > h * 1024 ? (h * 1024 + w / 2) / w : 768))
    names+=("$(basename "$f")")
    crops+=("$((fw * 8 / 10))x$((fh * 8 / 10))+$(((1024 - fw) / 2 + fw / 10))+$(((768 - fh) / 2 + fh / 10))")
    convert "$f" -resize "${fw}x${fh}!" -crop "$((fw * 8 / 10))x$((fh * 8 / 10))+$((fw / 10))+$((fh / 10))" \
      +repage -resize '48x36!' "$WORK/fit-${#names[@]}.png"
  done
  while ((SECONDS - start < seconds)); do
    screenshot "$WORK/shot.png" || { sleep 0.5; continue; }
    for i in "${!names[@]}"; do
      convert "$WORK/shot.png" -crop "${crops[$i]}" +repage -resize '48x36!' "$WORK/seen.png"
      f=$(compare -metric RMSE "$WORK/seen.png" "$WORK/fit-$((i + 1)).png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
      if [ -n "$f" ] && awk -v e="$f" 'BEGIN { exit !(e < 0.04) }'; then
        echo "${names[$i]}"
        return 0
      fi
      best=$f
    done
    sleep 0.5
  done
  fail "the screen never showed a photo of $(basename "$folder") (last error $best)"
}

config_delay() {
  tr -d '\r' <"$DATA/config.ini" 2>/dev/null | sed -n 's/^ImageDelay=//p'
}

# The settings dialog's client area as designed (412 x 492 at 96 dpi), and
# its place centred on the 1024 x 768 screen.
DIALOG_LEFT=$(((1024 - 412) / 2))
DIALOG_TOP=$(((768 - 492) / 2))

# Clicks at (X, Y) in the centred settings dialog's client area.
click_in_dialog() {
  xdotool mousemove $((DIALOG_LEFT + $1)) $((DIALOG_TOP + $2)) click 1 || fail "xdotool click failed"
}

# The controls inside the settings dialog's group boxes are seen: the label
# above the scroll bar, at (32, 37) in the centred client area, shows dark
# letters on the light face of the dialog (150 x 12 pixels, a fifth of them
# letters).
expect_dialog_controls_seen() {
  local letters
  screenshot "$WORK/dialog.png" || fail "no screenshot of the dialog"
  letters=$(convert "$WORK/dialog.png" -crop "150x12+$((DIALOG_LEFT + 32))+$((DIALOG_TOP + 37))" \
    -colorspace Gray -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  [ "${letters:-0}" -ge 100 ] && [ "${letters:-0}" -le 900 ] ||
    fail "the label inside the Delay box is not seen (${letters:-0} of 1800 pixels dark)"
}

# The right arrow of the settings dialog's scroll bar lies at (320, 65)
# inside it.
click_scroll_bar_right_arrow() {
  click_in_dialog 320 65
}

# Starts the program with ARGS and waits at most 30 s for its visible
# window of CLASS; the controls of that window at the DPI the prefix is set
# to, as the helper lists them, go to FILE. The window's face is then
# clicked (its top left corner), so that it has the keyboard.
controls_of() {
  local file=$1 class=$2 i
  shift 2
  start "$@"
  for ((i = 0; i < 60; i++)); do
    wine "$HELPER" controls "$class" 2>/dev/null | tr -d '\r' >"$file"
    [ -s "$file" ] && break
    sleep 0.5
  done
  [ -s "$file" ] || fail "no window of $class came up"
  sleep 1
  wine "$HELPER" controls "$class" 2>/dev/null | tr -d '\r' >"$file"
  read -r _ left top _ <"$file"
  xdotool mousemove $((left + 3)) $((top + 3)) click 1 || fail "xdotool click failed"
  sleep 0.3
}

# Checks that every length of the dialog listed in FILE144 is the one in
# FILE96 times 1.5, rounded as the system rounds (a pixel either way for
# sizes, which are differences of two rounded places). Texts do not grow
# quite in step with their fonts: a label sized to its text (a static
# control, as wide as its text) may be wider; a drop-down list's height is
# its font's.
expect_scaled() {
  local file96=$1 file144=$2
  paste -d' ' "$file96" "$file144" | awk '
    function scaled(v) { return v >= 0 ? int(v * 1.5 + 0.5) : -int(-v * 1.5 + 0.5) }
    function near(a, b) { return a - b <= 1 && b - a <= 1 }
    {
      n = NF / 2
      if ($1 != $(n + 1)) { print "line " NR ": " $1 " became " $(n + 1); bad = 1; next }
      for (i = 2; i <= n; i++) {
        want = scaled($i); got = $(n + i)
        if ($1 == "client" && i <= 3) continue  # the place: centred, not scaled
        if (tolower($1) == "static" && i == 4 && got >= want - 1) continue
        if (tolower($1) == "combobox" && i == 5) continue
        if (i == 6 ? got != want : !near(got, want)) {
          print "line " NR " (" $1 "), field " i ": " $i " at 96 dpi, " got " at 144, not " want
          bad = 1
        }
      }
    }
    END { if (NR < 3) { print "too few controls"; bad = 1 } exit bad }' ||
    fail "the dialog at 144 dpi is not the one at 96 dpi scaled"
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
# Only the machine's value names the data folder, as an administrator
# would set it; the user's own would come first.
remove_base_folders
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
system-formats)
  # A photo that only the system's decoders read, an LZW-compressed TIFF,
  # comes up exactly as its pixels are.
  photo "$WORK/scene.png" 5
  convert "$WORK/scene.png" -alpha off -compress lzw "$DATA/photos/scene.tif" ||
    fail "ImageMagick cannot write the TIFF"
  start /s
  expect_screen "$WORK/scene.png" 40
  key a
  expect_exit_0 10
  ;;
step-keys)
  # With StepKeys the arrows step through the show: the right arrow brings
  # the other photo, the left one the first again, the right arrow held
  # down (the display repeating it) steps once; another key ends the show.
  start_red_and_blue 'ImageDelay=30\r\nStepKeys=1'
  key Right
  expect_screen "$DATA/photos/$second.png" 30
  key Left
  expect_screen "$DATA/photos/$first.png" 30
  xdotool keydown Right sleep 1.5 keyup Right || fail "xdotool cannot hold the key"
  expect_screen "$DATA/photos/$second.png" 30
  sleep 10
  [ "$(screen_differs_from "$DATA/photos/$second.png")" = 0 ] || fail "the held key stepped on"
  kill -0 "$PROGRAM" 2>/dev/null || fail "the show ended on its own"
  key a
  expect_exit_0 10
  ;;
pause-key)
  # The space bar holds the show on its photo past its pause and a whole
  # transition, and a second press lets it go on to the other photo.
  start_red_and_blue 'ImageDelay=4\r\nStepKeys=1\r\nResumeRound=0'
  key space
  for ((i = 0; i < 12; i++)); do
    [ "$(screen_differs_from "$DATA/photos/$first.png")" = 0 ] || fail "the paused show went on"
    sleep 1
  done
  key space
  expect_screen "$DATA/photos/$second.png" 20
  key a
  expect_exit_0 10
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
    helper_window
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
  # Files named like HEIC and WebP photos are not listed where the system
  # has no decoder for them (Wine has none).
  printf '\0\0\0\x18ftypheic\0\0\0\0mif1heic' >"$DATA/photos/phone.heic"
  printf 'RIFF\x1a\0\0\0WEBPVP8L' >"$DATA/photos/web.webp"
  start /s
  expect_message "No pictures in the photo folder (\"$BASE\\photos\\\")" 30
  key Return
  expect_exit_0 15
  ;;
invalid-data-folder)
  # Nothing is written anywhere: the program only tells and ends. The
  # preview, which the display settings start whenever Lumivale is picked
  # in their list, says nothing and ends.
  set_base_folder "  $BASE\\nowhere  "
  start /s
  expect_message "Invalid data folder: \"$BASE\\nowhere\\\". Please reinstall Lumivale" 30
  key Return
  expect_exit_0 15
  for args in "/p" "/p 4000000"; do
    start $args
    expect_exit_0 15
  done
  [ ! -e "$DATA/config.ini" ] || fail "config.ini was written"
  ;;
pictures-folder)
  # With nothing set up the show runs on the user's own data folder, made
  # on first use, and shows the photos of the user's Pictures folder, which
  # the user has moved; nothing is written into that folder.
  fresh_user
  mkdir -p "$WORK/pictures/2024 Summer"
  photo "$WORK/pictures/2024 Summer/beach.png" 13
  (cd "$WORK/pictures" && find . -exec stat -c '%n %s %Y' {} + | sort) >"$WORK/before"
  start /s
  expect_screen "$WORK/pictures/2024 Summer/beach.png" 40
  key a
  expect_exit_0 10
  [ -d "$USER_DATA/transitions" ] || fail "the user's data folder was not made"
  tr -d '\r' <"$USER_DATA/config.ini" | grep -qx 'ImageDelay=6' || fail "no config.ini in the user's data folder"
  (cd "$WORK/pictures" && find . -exec stat -c '%n %s %Y' {} + | sort) | cmp -s - "$WORK/before" ||
    fail "the Pictures folder changed"
  ;;
unicode-cp1252 | unicode-cp932)
  # A data folder, sub-folder and photo named in Japanese, Greek and with
  # an emoji, on a Western and a Japanese system: the user's own value,
  # expandable, names the folder and comes before the machine's.
  if [ "$CASE" = unicode-cp932 ]; then export LOCPATH=$LOCALES LC_ALL=ja_JP.UTF-8; fi
  fresh_user
  set_base_folder "$BASE\\nowhere"
  folder="$WORK/データ 基地"
  mkdir -p "$folder/photos/Ακρόπολη" "$folder/transitions"
  photo "$folder/photos/Ακρόπολη/🌸 東京タワー.png" 17
  export LUMIVALE_E2E_ROOT=$(winpath "$WORK")
  registry add 'HKCU\Software\Lumivale' /v BaseFolder /t REG_EXPAND_SZ /d '%LUMIVALE_E2E_ROOT%\データ 基地' /f ||
    fail "cannot set the user's value"
  start /s
  expect_screen "$folder/photos/Ακρόπολη/🌸 東京タワー.png" 40
  key a
  expect_exit_0 10
  tr -d '\r' <"$folder/config.ini" | grep -qx 'ImageDelay=6' || fail "no config.ini in \"$folder\""
  ;;
show-at-144-dpi)
  # Scaled to 150 %, with the system's DPI virtualisation on: the program
  # makes itself aware per monitor, and the show covers the monitor's
  # physical pixels one for one.
  registry add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f
  registry add 'HKCU\Control Panel\Desktop' /v DpiScalingVer /t REG_DWORD /d 0x1000 /f
  UNDO+=("registry delete 'HKCU\\Control Panel\\Desktop' /v LogPixels /f"
    "registry delete 'HKCU\\Control Panel\\Desktop' /v DpiScalingVer /f")
  photo "$DATA/photos/scene.png" 19
  start /s
  expect_window Lumivale 20
  awareness=$(wine "$HELPER" awareness Lumivale 2>/dev/null | tr -d '\r')
  [ "$awareness" = permonitor ] || fail "the show's window is DPI \"$awareness\", not per monitor"
  expect_screen "$DATA/photos/scene.png" 40
  key a
  expect_exit_0 10
  ;;
installer)
  # A user installs silently, with nothing else set up: the installed saver
  # shows the starter photos; the uninstaller then removes everything the
  # installer put there and leaves the user's data.
  fresh_user
  touch "$WORK/pictures/notes.txt"
  programs="$LOCAL_APPDATA/Programs/Lumivale"
  uninstall='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumivale'
  UNDO+=("rm -rf '$programs'" "registry delete '$uninstall' /f"
    "registry delete 'HKCU\\Control Panel\\Desktop' /v SCRNSAVE.EXE /f")
  rm -rf "$programs"
  wine "$SETUP" /S </dev/null >/dev/null 2>&1 || fail "the installer failed"
  [ "$(ls "$programs/photos" | wc -l)" -eq 12 ] && [ "$(ls "$programs/transitions" | wc -l)" -eq 4 ] &&
    [ -f "$programs/uninstall.exe" ] || fail "the installer left $(ls -R "$programs" 2>&1)"
  installed=$(winpath "$programs/Lumivale.scr")
  [ "$(registry_value "$uninstall" DisplayName)" = Lumivale ] &&
    [ "$(registry_value "$uninstall" DisplayVersion)" = "$VERSION" ] &&
    [ "$(registry_value "$uninstall" Publisher)" = "Lumivale developers" ] &&
    [ "$(registry_value "$uninstall" DisplayIcon)" = "$installed,0" ] &&
    [ -n "$(registry_value "$uninstall" EstimatedSize)" ] &&
    [ -n "$(registry_value "$uninstall" UninstallString)" ] ||
    fail "the installed programs' entry reads: $(wine reg query "$uninstall" 2>&1 | tr -d '\r')"
  [ "$(registry_value 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)" = "$installed" ] ||
    fail "Lumivale is not the user's screen saver"
  [ "$(wine "$HELPER" saveractive | tr -d '\r')" = 1 ] || fail "the screen saver is not active"
  for v in 'HKCU\Software\Lumivale' 'HKLM\Software\Lumivale'; do
    [ -z "$(registry_value "$v" BaseFolder)" ] || fail "the installer named a data folder in $v"
  done
  resources=$(wine "$HELPER" resources "$installed" 2>/dev/null | tr -d '\r')
  [ "$resources" = "$(printf 'description Lumivale\nicon yes\nmanifest yes\nversion %s' "$VERSION")" ] ||
    fail "the screen saver's resources read: $resources"
  wine "$installed" /s </dev/null >/dev/null 2>&1 3>&- &
  PROGRAM=$!
  PIDS+=("$PROGRAM")
  shown=$(expect_one_of_photos "$programs/photos" 40) || exit 1
  echo "program.sh $CASE: the show came up with the starter photo $shown"
  key a
  expect_exit_0 10
  [ "$(ls "$USER_DATA/transitions" | wc -l)" -eq 4 ] || fail "the user's folder has no transitions"
  # The uninstaller's copy in the temporary folder goes on after it returns.
  wine "$programs/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
  for ((i = 0; i < 60; i++)); do
    [ -e "$programs" ] || break
    sleep 0.5
  done
  [ ! -e "$programs" ] || fail "the uninstaller left $(ls -R "$programs" 2>&1)"
  [ -z "$(registry_value "$uninstall" DisplayName)" ] || fail "the installed programs' entry stays"
  [ -z "$(registry_value 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)" ] ||
    fail "the removed saver is still the user's screen saver"
  [ -f "$USER_DATA/config.ini" ] && [ -f "$WORK/pictures/notes.txt" ] || fail "the user's data went"

  # For every user: the screen saver where every user's list finds it, the
  # starter set (found through the installed programs' entry) in the
  # programs folder. A user's first start makes their folder from it.
  everyone="$WINEPREFIX/drive_c/Program Files/Lumivale"
  system_saver="$WINEPREFIX/drive_c/windows/system32/Lumivale.scr"
  UNDO+=("rm -rf '$everyone' '$system_saver'" "registry delete '${uninstall/HKCU/HKLM}' /f")
  rm -rf "$USER_DATA"
  wine "$SETUP" /S /AllUsers </dev/null >/dev/null 2>&1 || fail "the installer for every user failed"
  [ -f "$system_saver" ] && [ "$(ls "$everyone/photos" | wc -l)" -eq 12 ] ||
    fail "the installation for every user is not in place"
  [ "$(registry_value "${uninstall/HKCU/HKLM}" DisplayName)" = Lumivale ] ||
    fail "no entry among every user's installed programs"
  wine "$(winpath "$system_saver")" /p </dev/null >/dev/null 2>&1 || fail "the system's copy did not run"
  [ "$(ls "$USER_DATA/transitions" | wc -l)" -eq 4 ] || fail "the user's folder got no transitions"
  wine "$everyone/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
  for ((i = 0; i < 60; i++)); do
    [ -e "$everyone" ] || [ -e "$system_saver" ] || break
    sleep 0.5
  done
  [ ! -e "$everyone" ] && [ ! -e "$system_saver" ] &&
    [ -z "$(registry_value "${uninstall/HKCU/HKLM}" DisplayName)" ] ||
    fail "the uninstaller for every user left something"
  ;;
settings-enter-on-cancel)
  # The scroll bar's arrow moves the pause to 7 and keeps the focus;
  # Shift+Tab takes the focus back round to Cancel, the last control, and
  # Enter presses it: nothing is saved.
  printf '[Main]\r\nImageDelay=6\r\n' >"$DATA/config.ini"
  open_settings_and_click_right_arrow
  key shift+Tab
  sleep 0.3
  key Return
  expect_exit_0 10
  [ "$(config_delay)" = 6 ] || fail "config.ini holds ImageDelay=$(config_delay), not 6"
  grep -q Monitors "$DATA/config.ini" && fail "Cancel wrote the show's options"
  ;;
settings-owner)
  # Started as the display settings start it, for a window of theirs: the
  # dialog belongs to that window, which takes no input while the dialog
  # is up, and comes up centred on it (600 x 500 at 200, 150: centre 500,
  # 400). The dialog's Cancel ends it and the window takes input again.
  helper_window 200 150 600 500
  start "/c:$hwnd"
  expect_window Lumivale 20
  sleep 1
  owner=$(wine "$HELPER" owner TfrmMain 2>/dev/null | tr -d '\r')
  [ "$owner" = "$hwnd" ] || fail "the dialog's owner is \"$owner\", not $hwnd"
  [ "$(wine "$HELPER" enabled "$hwnd" | tr -d '\r')" = 0 ] || fail "the owner takes input"
  place=$(wine "$HELPER" controls TfrmMain 2>/dev/null | tr -d '\r' | head -n1)
  [ "$place" = "client $((500 - 206)) $((400 - 246)) 412 492" ] ||
    fail "the dialog is at \"$place\", not centred on its owner"
  xdotool mousemove $((500 - 206 + 351)) $((400 - 246 + 461)) click 1 || fail "xdotool click failed"
  expect_exit_0 10
  [ "$(wine "$HELPER" enabled "$hwnd" | tr -d '\r')" = 1 ] || fail "the owner stays disabled"
  exec 3>&-
  ;;
settings-folder)
  # Choose... (at 270, 265) opens the system's folder picker at the
  # default folder; its one sub-folder is picked there (the first item of
  # the list, then Open, which the picker may take as a step into the
  # folder first). The row shows it, and OK keeps it among the user's own
  # settings.
  mkdir -p "$DATA/photos/best"
  registry delete 'HKCU\Software\Lumivale' /v PhotoFolder /f
  UNDO+=("registry delete 'HKCU\\Software\\Lumivale' /v PhotoFolder /f")
  start /c
  expect_window Lumivale 20
  sleep 1
  click_in_dialog 270 265
  picker=""
  for ((i = 0; i < 50; i++)); do
    picker=$(xdotool search --onlyvisible --name '^Choose the photos folder$' 2>/dev/null | head -1)
    [ -n "$picker" ] && break
    sleep 0.2
  done
  [ -n "$picker" ] || fail "no folder picker came up"
  sleep 1
  xdotool mousemove --window "$picker" 181 48 click 1 || fail "xdotool click failed"
  for ((i = 0; i < 3; i++)); do
    sleep 0.7
    xdotool search --onlyvisible --name '^Choose the photos folder$' >/dev/null 2>&1 || break
    xdotool mousemove --window "$picker" 560 435 click 1
  done
  sleep 1
  wine "$HELPER" texts TfrmMain 2>/dev/null | tr -d '\r' | grep -qxF "$BASE\photos\best" ||
    fail "the row does not show the folder picked: $(wine "$HELPER" texts TfrmMain | tr -d '\r')"
  click_in_dialog 256 461
  expect_exit_0 10
  [ "$(registry_value 'HKCU\Software\Lumivale' PhotoFolder)" = "$BASE\photos\best" ] ||
    fail "the user's PhotoFolder is \"$(registry_value 'HKCU\Software\Lumivale' PhotoFolder)\""
  ;;
dialogs-at-96-and-144-dpi)
  # The settings dialog and a message, at 96 dpi and then at 144 (on a
  # screen large enough for both): at 144 every place, size and font is
  # the one at 96 times 1.5.
  for dpi in 96 144; do
    registry add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    controls_of "$WORK/settings$dpi" TfrmMain /c
    key Escape
    expect_exit_0 10
    controls_of "$WORK/message$dpi" TMessageForm /s
    key Return
    expect_exit_0 15
  done
  registry delete 'HKCU\Control Panel\Desktop' /v LogPixels /f
  grep -qx 'client [0-9-]* [0-9-]* 618 738' "$WORK/settings144" ||
    fail "the settings dialog at 144 dpi is $(head -n1 "$WORK/settings144")"
  expect_scaled "$WORK/settings96" "$WORK/settings144"
  expect_scaled "$WORK/message96" "$WORK/message144"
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
