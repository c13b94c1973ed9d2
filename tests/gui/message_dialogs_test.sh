#!/bin/bash
# The three message dialogs, shown by a probe program of ours and answered
# by the window driver: titles, icons, Czech captions, what Enter, Esc, the
# title bar's close and each button return, and a text on two lines.
# Usage: message_dialogs_test.sh SESSION_DIR BIN_DIR
set -u
session=$(realpath "$1")
bin=$2
export WINEPREFIX=$session/prefix WINEDEBUG=-all LANG=C.UTF-8
DISPLAY=$(cat "$session/display") || exit 1
export DISPLAY
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=../windows/wine_answer.sh
source "$(dirname "$0")/../windows/wine_answer.sh"
driver() { wine_answer "$bin/ftpvarto_window_driver.exe" "$@"; }

# Shows a dialog, lists its controls into $controls, does the action and
# puts what the probe printed into $result.
run_dialog() {  # KIND BUTTONS TEXT TITLE ACTION [ARGUMENT]
  local kind=$1 buttons=$2 text=$3 title=$4 action=$5
  timeout 60 wine "$bin/ftpvarto_dialog_probe.exe" "$kind" "$buttons" "$text" \
    </dev/null >"$out/result" 2>/dev/null &
  local pid=$!
  controls=$(driver list "$title" 30)
  # The driver says what it could not do: a press that did not reach the
  # dialog fails here, not as a probe that does not end.
  local said
  case $action in
    press) said=$(driver press "$title" "$6" 5) ;;
    esc | enter) said=$(driver key "$title" "$action" 5) ;;
    close) said=$(driver close "$title" 5) ;;
  esac || fail "$kind $buttons $action ${6:-}: the driver: $said"
  wait "$pid" || fail "$kind $buttons $action: the probe ended badly"
  result=$(tr -d '\r' <"$out/result")
}

# The buttons' captions in their row, from left to right.
captions() { grep '^Button|' <<<"$controls" | cut -d'|' -f6 | paste -sd' ' -; }

# kind buttons | title | action | expected result | captions
while IFS='|' read -r kind buttons title action argument expected row; do
  case_name="$kind $buttons $action $argument"
  run_dialog "$kind" "$buttons" "Zpráva pro vás" "$title" "$action" "$argument"
  [ "$result" = "$expected" ] || fail "$case_name: returned \"$result\", not \"$expected\""
  [ "$(captions)" = "$row" ] || fail "$case_name: buttons \"$(captions)\", not \"$row\""
  grep -q '^Static|.*|Zpráva pro vás$' <<<"$controls" || fail "$case_name: no text: $controls"
  # The system's icon: a static showing an icon (SS_ICON, style bits 03).
  grep -qE '^Static\|[^|]*\|[^|]*\|[0-9a-f]{6}03\|' <<<"$controls" || fail "$case_name: no icon"
done <<'TABLE'
error|o|Chyba|press|OK|closed|OK
error|o|Chyba|esc||closed|OK
info|o|Informace|enter||closed|OK
info|o|Informace|close||closed|OK
confirm|yn|Potvrzení|enter||6|&Ano &Ne
confirm|yn|Potvrzení|esc||7|&Ano &Ne
confirm|yn|Potvrzení|close||2|&Ano &Ne
confirm|yn|Potvrzení|press|Ne|7|&Ano &Ne
confirm|ync|Potvrzení|esc||2|&Ano &Ne Storno
confirm|ync|Potvrzení|close||2|&Ano &Ne Storno
confirm|ync|Potvrzení|press|Ano|6|&Ano &Ne Storno
confirm|ync|Potvrzení|press|Storno|2|&Ano &Ne Storno
confirm|oc|Potvrzení|enter||1|OK Storno
confirm|oc|Potvrzení|esc||2|OK Storno
TABLE

# A CR LF starts a second line: the text's control is two lines high.
run_dialog confirm yn 'Aby se projevily změny, je nutno službu restartovat !!\nRestartovat nyní ??' \
  Potvrzení press Ano
text_line=$(grep '^Static|.*|Aby se' <<<"$controls")
[ "$(cut -d'|' -f6 <<<"$text_line")" = 'Aby se projevily změny, je nutno službu restartovat !!\r\nRestartovat nyní ??' ] ||
  fail "two lines: $text_line"
height=$(cut -d'|' -f3 <<<"$text_line" | cut -d, -f4)
[ "$height" -ge 24 ] || fail "two lines drawn $height pixels high"

[ "$failures" -eq 0 ] && echo "passed: message dialogs"
[ "$failures" -eq 0 ]
