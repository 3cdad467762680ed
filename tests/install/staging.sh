#!/usr/bin/env bash
# One test of the staged installation: staging.sh <test> <build folder>.
# Installs the build for the /usr prefix into a scratch folder (DESTDIR),
# checks it, and removes the folder again.
set -euo pipefail
test=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumivale-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
stage=$scratch/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
program=$stage/usr/libexec/xscreensaver/lumivale
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The home page the program itself names.
home_page() {
  env -i "$stage/usr/bin/lumivale" --help | sed -n 's/^Home page: //p'
}

case "$test" in
StagingHoldsEveryFile)
  # Every file and link, and nothing else; the starter set is the samples
  # drawn by the build.
  expected=$(
    {
      printf '%s\n' etc/lumivale/system.ini usr/bin/lumivale \
        usr/libexec/xscreensaver/lumivale usr/share/man/man6/lumivale.6.gz \
        usr/share/xscreensaver/config/lumivale.xml
      for kind in photos transitions; do
        (cd "$build/samples/$kind" && find . -maxdepth 1 -type f -printf "usr/share/lumivale/$kind/%P\n")
      done
    } | sort
  )
  actual=$(cd "$stage" && find . \( -type f -o -type l \) -printf '%P\n' | sort)
  if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "the staged files differ from the list (< expected, > staged)"
  fi
  [ "$(echo "$actual" | grep -c '^usr/share/lumivale/photos/')" -gt 0 ] || fail "no starter photos"
  [ "$(echo "$actual" | grep -c '^usr/share/lumivale/transitions/')" -gt 0 ] || fail "no starter transitions"
  [ -x "$program" ] || fail "the program is not executable"
  [ "$(readlink "$stage/usr/bin/lumivale")" = ../libexec/xscreensaver/lumivale ] ||
    fail "usr/bin/lumivale is not a relative link to the program"
  # The default setting names a per-user folder through a placeholder.
  grep -qx 'BaseFolder=$XDG_DATA_HOME/lumivale' "$stage/etc/lumivale/system.ini" ||
    fail "system.ini does not name the per-user data folder"
  ;;

DescriptionIsWellFormedAndNamesTheCommand)
  xml=$stage/usr/share/xscreensaver/config/lumivale.xml
  xmllint --noout "$xml" || fail "lumivale.xml is not well-formed"
  name=$(xmllint --xpath 'string(/screensaver/@name)' "$xml")
  label=$(xmllint --xpath 'string(/screensaver/@_label)' "$xml")
  arg=$(xmllint --xpath 'string(/screensaver/command/@arg)' "$xml")
  description=$(xmllint --xpath 'string(/screensaver/_description)' "$xml")
  # xscreensaver finds a saver's description by the program's name, and
  # runs it from its libexec folder: the name is the installed command.
  [ "$name" = lumivale ] || fail "name is '$name'"
  [ -x "$stage/usr/libexec/xscreensaver/$name" ] || fail "no installed command '$name'"
  [ "$(basename "$xml" .xml)" = "$name" ] || fail "the file is not named after the command"
  [ "$label" = Lumivale ] || fail "label is '$label'"
  # The show's switch: without it the program would open its settings.
  # The settings app takes only switches that begin with a hyphen; "-s"
  # is the show's as long as no "/" comes before it.
  [ "$arg" = -s ] || fail "command arg is '$arg'"
  grep -qF "$(home_page)" <<<"$description" || fail "the description lacks the home page"
  grep -qF "photos" <<<"$description" || fail "the description does not say where the photos are"
  ;;

ManPageRendersWithoutWarnings)
  page=$stage/usr/share/man/man6/lumivale.6.gz
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" 2>"$scratch/err") ||
    fail "man failed: $(cat "$scratch/err")"
  [ ! -s "$scratch/err" ] || fail "man warned: $(cat "$scratch/err")"
  for word in NAME SYNOPSIS /s /p /c /d --help --version config.ini ImageDelay ResumeRound StepKeys \
    BlackAfter KEYS \
    /etc/lumivale/system.ini .config/lumivale/system.ini SIGTERM "EXIT STATUS" "$(home_page)"; do
    grep -qF -- "$word" <<<"$out" || fail "the manual page does not mention $word"
  done
  ;;

InstalledProgramWorksForAFreshUser)
  # --version and --help before any window: a display that does not exist
  # is never reached.
  version=$(env -i DISPLAY=:4321 "$stage/usr/bin/lumivale" --version) || fail "--version failed"
  [[ "$version" =~ ^Lumivale\ [0-9]+\.[0-9]+ ]] || fail "--version printed '$version'"
  home=$scratch/home
  mkdir -p "$home"
  help=$(env -i HOME="$home" DISPLAY=:4321 "$stage/usr/bin/lumivale" --help)
  [ "$(grep -A2 'looked up in:' <<<"$help" | tail -2 | tr -d ' ')" = \
    "$(printf '%s\n%s' "$home/.config/lumivale/system.ini" /etc/lumivale/system.ini)" ] ||
    fail "--help does not name the per-user file, then the system file: $help"

  # A user with a fresh home opens the settings (no display: its texts go
  # to the error stream): the data folder is made and the pause saved in it.
  run() {
    env -i HOME="$1" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$scratch" \
      LUMIVALE_SYSTEM_SETTINGS="$stage/etc/lumivale/system.ini" "$stage/usr/bin/lumivale" /c \
      2>"$scratch/err" || fail "the program failed: $(cat "$scratch/err")"
  }
  run "$home"
  data=$home/.local/share/lumivale
  grep -q "Invalid data folder" "$scratch/err" && fail "$(cat "$scratch/err")"
  [ "$(ls "$data/transitions")" = "$(ls "$stage/usr/share/lumivale/transitions")" ] ||
    fail "the starter transitions were not copied"
  [ "$(readlink "$data/photos")" = "$stage/usr/share/lumivale/photos" ] ||
    fail "photos does not link to the starter photos: $(readlink "$data/photos")"
  grep -qx 'ImageDelay=6' "$data/config.ini" || fail "the pause was not saved in the user's folder"

  # A user with pictures of their own sees those.
  other=$scratch/other
  mkdir -p "$other/Pictures"
  cp "$stage/usr/share/lumivale/photos/lake_small.jpg" "$other/Pictures/"
  run "$other"
  [ "$(readlink "$other/.local/share/lumivale/photos")" = "$other/Pictures" ] ||
    fail "photos does not link to the user's pictures"
  ;;

*)
  fail "no test named $test"
  ;;
esac
echo "ok: $test"
