#!/bin/bash
# FTPVartoDnSetup.exe on a screen of 96 and of 144 DPI (Wine's LogPixels,
# which a program reads as it starts). The program declares itself aware of
# each monitor's DPI and at 144 DPI lays the window out itself: every
# control's place is its place at 96 DPI scaled by 1.5 (a label sized to its
# text follows the text), the client area too, the pictures and captions of
# the controls we draw are as much larger, and no two controls overlap that
# do not overlap at 96 DPI already. Screenshots of the window at both go to
# SHOTS_DIR.
# Usage: high_dpi_test.sh CASE SESSION_DIR BIN_DIR VERSION SHOTS_DIR
set -u
program_folder='C:\FTPVarto Setup'
# shellcheck source=setup_test_session.sh
source "$(dirname "$0")/setup_test_session.sh"

# The labels the design sizes to their text.
text_sized=" kLabel1 kLabel5 kLabel3 kLabel6 kLabel4 kLabel2 kLabel10 kLabel7 kLabel8 "
# The controls inside the group box " Služba "; the others are the window's.
group=" kEdService kSpeedButton4 kBtnInstall kSbRun kSbPause kSbStop kBtnUninstall kLabel11
  kLblVersion kStStatus kChkUserPswd kLabel10 kLabel7 kEdUser kLabel8 kEdPswd kImage1 "
in_group() { [[ $group == *[[:space:]]$1[[:space:]]* ]]; }
# The controls we draw ourselves: speed buttons and the picture beside
# "Upozornění programem".
drawn_by_us="kSpeedButton1 kSpeedButton2 kSbMsgView kSpeedButton3 kSbLogView kSpeedButton8 kImage2
  kSbTools kSpeedButton4 kBtnInstall kSbRun kSbPause kSbStop kBtnUninstall"

set_dpi() {  # DPI
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    </dev/null >/dev/null 2>&1 || fail "cannot set LogPixels to $1"
}

# Opens the window on a screen of DPI and keeps its controls in
# controls_DPI, its client area in client_DPI (left,top,width,height within
# the screenshot) and a screenshot of the window, frame and all, as
# setup-window-DPIdpi.png. Wine traces the DPI awareness it takes from the
# program's manifest into SESSION_DIR/setup-DPIdpi.log.
open_at() {  # DPI
  local dpi=$1 l t w h cl ct cw ch
  set_dpi "$dpi"
  WINEDEBUG=-all,trace+graphics timeout 300 wine "$win_program\\FTPVartoDnSetup.exe" \
    </dev/null >/dev/null 2>"$session/setup-${dpi}dpi.log" &
  started=$!
  read_window
  printf -v "controls_$dpi" '%s' "$controls"
  IFS=, read -r l t w h <<<"$(driver screen "$title" WindowFrame 10)"
  IFS=, read -r cl ct cw ch <<<"$(driver screen "$title" kWindow 10)"
  printf -v "client_$dpi" '%s' "$((cl - l)),$((ct - t)),$cw,$ch"
  mkdir -p "$shots"
  import -window root -crop "${w}x$h+$l+$t" +repage "$shots/setup-window-${dpi}dpi.png" \
    2>/dev/null || fail "no screenshot at $dpi DPI"
  close_setup
}

# A length of the design at 144 DPI, rounded as the program rounds.
at144() { echo $(((${1} * 144 + 48) / 96)); }
near() { [ $(($1 - $2)) -ge -1 ] && [ $(($1 - $2)) -le 1 ]; }
# Whether a length measured at 144 DPI is 1.5 times one measured at 96, within
# 10 % or 2 pixels: what rounding each letter's width to a pixel gives.
in_scale() {  # AT144 AT96
  local off=$((2 * $1 - 3 * $2)) allowed=$((3 * $2 / 10))
  [ "$allowed" -ge 4 ] || allowed=4
  [ "${off#-}" -le "$allowed" ]
}

# Pairs of visible sibling controls that overlap, one "a-b" a line (the
# bevel under all others left out).
overlaps() {  # CONTROLS
  local -a ids=() boxes=()
  local class id place style a b
  while IFS='|' read -r class id place style _; do
    [ "$id" = kBevel1 ] && continue
    (( 0x$style & 0x10000000 )) || continue
    ids+=("$id")
    boxes+=("$place")
  done <<<"$1"
  for ((a = 0; a < ${#ids[@]}; a++)); do
    for ((b = a + 1; b < ${#ids[@]}; b++)); do
      in_group "${ids[a]}" && ! in_group "${ids[b]}" && continue
      ! in_group "${ids[a]}" && in_group "${ids[b]}" && continue
      IFS=, read -r al at aw ah <<<"${boxes[a]}"
      IFS=, read -r bl bt bw bh <<<"${boxes[b]}"
      if [ "$al" -lt $((bl + bw)) ] && [ "$bl" -lt $((al + aw)) ] &&
        [ "$at" -lt $((bt + bh)) ] && [ "$bt" -lt $((at + ah)) ]; then
        echo "${ids[a]}-${ids[b]}"
      fi
    done
  done
}

# The size (WIDTHxHEIGHT) of what is drawn inside the control (its 2-pixel
# frame left out) in other colours than the face's: its picture and its
# caption.
ink() {  # SHOT CLIENT CONTROLS ID
  local cl ct place l t w h face
  IFS=, read -r cl ct _ <<<"$2"
  place=$(grep "^[^|]*|$4|" <<<"$3" | cut -d'|' -f3)
  IFS=, read -r l t w h <<<"$place"
  if in_group "$4"; then
    IFS=, read -r gl gt _ <<<"$(grep '^[^|]*|kGroupBox1|' <<<"$3" | cut -d'|' -f3)"
    l=$((l + gl))
    t=$((t + gt))
  fi
  face=$(convert "$1" -format "%[pixel:p{$((cl + 4)),$((ct + 4))}]" info:)
  convert "$1" -crop "$((w - 4))x$((h - 4))+$((cl + l + 2))+$((ct + t + 2))" +repage \
    -fill white +opaque "$face" -fill black -opaque "$face" -background black \
    -format '%@' info: | cut -d+ -f1
}

case $case_name in
  scaled)
    # A first run, with the service program and a key file beside the
    # program; the second start finds the saved settings.
    set_registry ""
    fresh_program_folder
    cp "$bin/FTPVartoService.exe" "$program_dir/"
    printf 'a' >"$program_dir/down.key"
    open_at 96
    open_at 144
    set_dpi 96
    # Aware of each monitor's DPI, so that Windows does not stretch the
    # window as a picture. Wine 8 reads the setting (and would draw an
    # unaware window the same), so its trace is where it shows.
    grep -q 'dpiaware_init got dpiAwareness=L"PerMonitorV2' "$session/setup-144dpi.log" ||
      fail "not aware of each monitor's DPI: $(grep dpiaware_init "$session/setup-144dpi.log")"

    IFS=, read -r _ _ width height <<<"$client_96"
    [ "$width,$height" = "702,371" ] || fail "client area $width x $height at 96 DPI"
    IFS=, read -r _ _ width height <<<"$client_144"
    near "$width" "$(at144 702)" && near "$height" "$(at144 371)" ||
      fail "client area $width x $height at 144 DPI"

    # Each control where its place at 96 DPI puts it: its edges scaled.
    while IFS='|' read -r class id place _; do
      line=$(grep "^[^|]*|$id|" <<<"$controls_144") || { fail "no control $id at 144 DPI"; continue; }
      [ "$(cut -d'|' -f1 <<<"$line")" = "$class" ] || fail "$id: $line is no $class"
      IFS=, read -r l t w h <<<"$place"
      IFS=, read -r sl st sw sh <<<"$(cut -d'|' -f3 <<<"$line")"
      near "$sl" "$(at144 "$l")" && near "$st" "$(at144 "$t")" ||
        fail "$id at $sl,$st at 144 DPI, at $l,$t at 96"
      if [[ $text_sized == *" $id "* ]]; then
        # As large as its text in a font half as large again.
        in_scale "$sw" "$w" && in_scale "$sh" "$h" ||
          fail "label $id is $sw x $sh at 144 DPI, $w x $h at 96"
      else
        near $((sl + sw)) "$(at144 $((l + w)))" && near $((st + sh)) "$(at144 $((t + h)))" ||
          fail "$id is $sw x $sh at 144 DPI, $w x $h at 96"
      fi
    done <<<"$controls_96"

    # Nothing overlaps that the design does not overlap already.
    designed=$(overlaps "$controls_96")
    while read -r pair; do
      [ -z "$pair" ] || grep -qx "$pair" <<<"$designed" || fail "$pair overlap at 144 DPI"
    done <<<"$(overlaps "$controls_144")"

    # Pictures and captions drawn by us are half as large again.
    for id in $drawn_by_us; do
      small=$(ink "$shots/setup-window-96dpi.png" "$client_96" "$controls_96" "$id")
      large=$(ink "$shots/setup-window-144dpi.png" "$client_144" "$controls_144" "$id")
      IFS=x read -r w h <<<"$small"
      IFS=x read -r sw sh <<<"$large"
      [ "$w" -gt 4 ] && in_scale "$sw" "$w" && in_scale "$sh" "$h" ||
        fail "control $id draws $large at 144 DPI, $small at 96"
    done
    ;;

  *)
    fail "no such case"
    ;;
esac

report_and_end
