#!/bin/bash
# FTPVartoDnSetup.exe as an administrator opens it: the window against its
# design, the first-run defaults, loading and saving the registry key (read
# back through a probe of ours), the unsaved-changes guard and a value of
# the wrong type. A screenshot of the window is kept in SHOTS_DIR.
# Usage: setup_window_test.sh CASE SESSION_DIR BIN_DIR VERSION SHOTS_DIR
set -u
program_folder='C:\FTPVarto Setup'
# shellcheck source=setup_test_session.sh
source "$(dirname "$0")/setup_test_session.sh"

# Predicates for wait_until.
saved_spins() { [ "$(value_of IntervalDown)|$(value_of LogSizeDown)" = "$1" ]; }  # VALUES
dialog_gone() { [ "$(driver count "$1")" = 0 ]; }                                  # TITLE
# The file dialog fills its name field once it shows: the name typed before
# that is lost, so it is typed until the field keeps it.
name_typed() {  # NAME
  driver settext Open cmb13 "$1" 10 >/dev/null &&
    [ "$(driver list Open 5 | grep -m 1 '^[^|]*|cmb13|' | cut -d'|' -f6-)" = "$1" ]
}

case $case_name in
  layout)
    # First run: no key, the service program and two key files beside it.
    set_registry ""
    fresh_program_folder
    cp "$bin/FTPVartoService.exe" "$program_dir/"
    printf 'a' >"$program_dir/down.key"
    printf 'b' >"$program_dir/other.key"
    start_setup
    read_window
    screenshot setup-window
    # name|class|left,top,width,height (- for a label sized to its text)|text
    while IFS='|' read -r control class place text; do
      line=$(grep "^[^|]*|$control|" <<<"$controls") || { fail "no control $control"; continue; }
      [ "$(cut -d'|' -f1 <<<"$line")" = "$class" ] || fail "$control: $line is no $class"
      shown_place=$(cut -d'|' -f3 <<<"$line")
      if [[ $place == *- ]]; then
        [[ $shown_place == "${place%-}"* ]] || fail "$control at $shown_place, not ${place%-}"
      else
        [ "$shown_place" = "$place" ] || fail "$control at $shown_place, not $place"
      fi
      [ "$text" = "-" ] || [ "$(text_of "$control")" = "$text" ] ||
        fail "$control shows \"$(text_of "$control")\", not \"$text\""
    done <<'TABLE'
kLabel9|Static|129,13,443,13|Při použití síťových adresářů je třeba spouštět službu pod síťovým uživatelem
kLabel1|Static|16,40,-|Adresář pro ukládání souborů:
kEdTarget|Edit|160,36,488,21|-
kSpeedButton1|Button|649,35,23,22|
kLabel5|Static|16,70,-|Adresář pro zprávy:
kEdMsgDir|Edit|160,66,488,21|-
kSpeedButton2|Button|649,65,23,22|
kSbMsgView|Button|673,65,23,22|
kLabel3|Static|16,99,-|Log adresář:
kEdLog|Edit|160,95,488,21|-
kSpeedButton3|Button|649,94,23,22|
kSbLogView|Button|673,94,23,22|
kLabel6|Static|16,129,-|Klíč:
kEdKey|Edit|160,125,488,21|-
kSpeedButton8|Button|649,124,23,22|
kLabel4|Static|16,171,-|Interval kontroly [min]:
kChLogFileNotFound|Button|16,197,157,17|Logovat nenalezení souboru
kLabel2|Static|16,229,-|Maximální velikost logu [kB]:
kChkUseAlert|Button|16,265,157,17|Upozornění programem
kImage2|Static|193,257,32,32|
kSbTools|Button|16,305,185,22|Nástroje
kButton1|Button|16,339,87,22|Uložit nastavení
kButton2|Button|120,339,87,22|Zavřít
kGroupBox1|FTPVartoGroupBox|232,160,441,201| Služba 
kEdService|Edit|6,16,403,21|-
kSpeedButton4|Button|411,16,23,22|
kBtnInstall|Button|16,50,121,22|Instalovat službu
kSbRun|Button|147,44,37,35|
kSbPause|Button|188,44,37,35|
kSbStop|Button|229,44,37,35|
kBtnUninstall|Button|276,50,121,22|Odinstalovat službu
kLabel11|Static|300,80,72,13|Verze služby
kLblVersion|Static|300,96,72,13|-
kStStatus|Static|16,84,249,24|Služba není nainstalována
kChkUserPswd|Button|15,120,234,17|Spustit službu pod definovaným uživatelem
kLabel10|Static|21,136,-|(pro aktivaci je třeba službu reinstalovat)
kLabel7|Static|16,172,-|Uživatel:
kEdUser|Edit|60,168,189,21|
kLabel8|Static|280,172,-|Heslo:
kEdPswd|Edit|312,168,85,21|
kImage1|Static|408,53,65,148|
kBevel1|Static|0,0,702,371|
TABLE
    # The spin edits: the edit and its up-down together at the designed place.
    for pair in "kSpinInterval kSpinIntervalButtons 160,166 60" \
      "kSpinLogSize kSpinLogSizeButtons 160,224 100"; do
      read -r edit buttons origin initial <<<"$pair"
      edit_place=$(grep "^Edit|$edit|" <<<"$controls" | cut -d'|' -f3)
      buttons_place=$(grep "^msctls_updown32|$buttons|" <<<"$controls" | cut -d'|' -f3)
      IFS=, read -r el et _ eh <<<"$edit_place"
      IFS=, read -r bl _ bw bh <<<"$buttons_place"
      [ "$el,$et" = "$origin" ] && [ $((bl + bw - el)) -eq 65 ] && [ "$eh" -eq 22 ] &&
        [ "$bh" -eq 22 ] || fail "spin edit $edit at $edit_place with $buttons_place"
      [ "$(text_of "$edit")" = "$initial" ] || fail "spin edit $edit shows $(text_of "$edit")"
    done
    # Read-only edits, the password edit, the hidden picture.
    for control in kEdTarget kEdMsgDir kEdLog kEdKey kEdService; do
      style=$(grep "^Edit|$control|" <<<"$controls" | cut -d'|' -f4)
      (( 0x$style & 0x800 )) || fail "edit $control is not read-only"
    done
    (( 0x$(grep '^Edit|kEdPswd|' <<<"$controls" | cut -d'|' -f4) & 0x20 )) ||
      fail "no password edit"
    # The password is masked with "*", whatever the common controls' default.
    mask=$(driver passwordchar "$title" kEdPswd 10 | tr -d '\r')
    [ "$mask" = "*" ] || fail "password masked with \"$mask\""
    (( 0x$(grep '^Static|kImage1|' <<<"$controls" | cut -d'|' -f4) & 0x10000000 )) &&
      fail "Image1 is visible"
    # Tab order: the controls that take the focus, in the order Tab visits.
    order=
    while IFS='|' read -r _ control _ style _; do
      (( 0x$style & 0x10000 )) && order+="$control "
    done <<<"$controls"
    [ "$order" = "kEdTarget kEdMsgDir kEdLog kEdKey kSpinInterval kChLogFileNotFound \
kSpinLogSize kButton1 kButton2 kGroupBox1 kEdService kEdUser kEdPswd kChkUserPswd kChkUseAlert " ] ||
      fail "tab order $order"
    # Account and password only with their check box.
    for control in kEdUser kEdPswd; do
      [ "$(grep "^Edit|$control|" <<<"$controls" | cut -d'|' -f5)" = 0 ] ||
        fail "edit $control enabled"
    done

    # The defaults of a first run, saved at once.
    [ -d "$program_dir/Data" ] && [ -d "$program_dir/Zpravy" ] && [ -d "$program_dir/Log" ] ||
      fail "default folders not made: $(ls "$program_dir")"
    saved=$(registry)
    for line in "TargetDir=sz:$win_program\\Data" "MessageDir=sz:$win_program\\Zpravy" \
      "LogDirDown=sz:$win_program\\Log" "IntervalDown=dword:60" "LogSizeDown=dword:100000" \
      "Service=sz:$win_program\\FTPVartoService.exe" "LogFileNotFoundDown=dword:0" \
      "ServiceUserAndPswd=dword:0" "ServiceUser=sz:"; do
      grep -qxF "$line" <<<"$saved" || fail "not saved: $line in: $saved"
    done
    key=$(sed -n 's/^KeyFileDown=sz://p' <<<"$saved")
    [ "$key" = "$win_program\\down.key" ] || [ "$key" = "$win_program\\other.key" ] ||
      fail "key file $key"
    [ "$(text_of kEdKey)" = "$key" ] || fail "edKey shows $(text_of kEdKey), saved $key"
    [ "$(text_of kLblVersion)" = "$version" ] || fail "lblVersion $(text_of kLblVersion)"
    # Nothing changed since: closing asks nothing.
    close_setup
    ;;

  first_run_bare)
    # No key and nothing beside the program: the folders still defaulted.
    set_registry ""
    fresh_program_folder
    start_setup
    read_window
    [ "$(text_of kEdTarget)" = "$win_program\\Data" ] || fail "edTarget $(text_of kEdTarget)"
    filled="$(text_of kEdKey)$(text_of kEdService)$(text_of kLblVersion)"
    [ -z "$filled" ] || fail "key, service or version filled: $filled"
    [ "$(value_of LogDirDown)" = "sz:$win_program\\Log" ] || fail "not saved: $(registry)"
    close_setup
    ;;

  clamping)
    fresh_program_folder
    # stored|shown interval|shown size|saved interval|saved size
    while IFS='|' read -r interval size shown_interval shown_size saved_interval saved_size; do
      set_registry "$(printf '%s\r\n' '"TargetDir"="C:\\"' '"MessageDir"="C:\\m\\"' \
        '"LogDirDown"="C:\\l"' "\"IntervalDown\"=dword:$(printf %08x "$interval")" \
        "\"LogSizeDown\"=dword:$(printf %08x "$size")")"
      start_setup
      read_window
      [ "$(text_of kSpinInterval)|$(text_of kSpinLogSize)" = "$shown_interval|$shown_size" ] ||
        fail "$interval/$size shown as $(text_of kSpinInterval)|$(text_of kSpinLogSize)"
      driver click "$title" kButton1 10 >/dev/null
      wait_until 30 saved_spins "dword:$saved_interval|dword:$saved_size" ||
        fail "$interval/$size saved as $(value_of IntervalDown)|$(value_of LogSizeDown)"
      close_setup
    done <<'TABLE'
0|20000|1|50|1|50000
500|1234567|99|1234|99|1234000
7|64999|7|64|7|64000
TABLE
    # A drive root loses its backslash, other folders one backslash.
    [ "$(value_of TargetDir)|$(value_of MessageDir)" = 'sz:C:|sz:C:\m' ] ||
      fail "folders saved as $(value_of TargetDir)|$(value_of MessageDir)"
    # Emptied spin edits save their minimum.
    start_setup
    read_window
    driver settext "$title" kSpinInterval "" 10 >/dev/null
    driver settext "$title" kSpinLogSize "" 10 >/dev/null
    driver click "$title" kButton1 10 >/dev/null
    wait_until 30 saved_spins "dword:1|dword:50000" ||
      fail "emptied spin edits saved $(value_of IntervalDown)|$(value_of LogSizeDown)"
    close_setup
    ;;

  password_and_guard)
    fresh_program_folder
    set_registry "$(printf '%s\r\n' '"TargetDir"="C:\\t"' '"MessageDir"="C:\\m"' '"LogDirDown"="C:\\l"')"
    # A change, then close: Cancel keeps the window and the change.
    start_setup
    read_window
    driver click "$title" kChkUserPswd 10 >/dev/null
    driver settext "$title" kEdUser "varto" 10 >/dev/null
    driver settext "$title" kEdPswd "tajné heslo" 10 >/dev/null
    read_window
    [ "$(grep '^Edit|kEdUser|' <<<"$controls" | cut -d'|' -f5)" = 1 ] ||
      fail "edUser stays disabled"
    driver close "$title" 10 >/dev/null
    question=$(driver press Potvrzení Storno 30)
    grep -qx 'V nastavení byly provedeny změny. Uložit ??' <<<"$question" ||
      fail "guard asked: $question"
    # The window answers once the guard's handler has returned.
    read_window
    kill -0 "$started" 2>/dev/null || fail "Cancel closed the window"
    [ -z "$(value_of ServiceUser)" ] || fail "Cancel saved"
    # No: closes without saving.
    driver close "$title" 10 >/dev/null
    driver press Potvrzení Ne 30 >/dev/null || fail "no question the second time"
    wait_ended
    [ -z "$(value_of ServiceUser)" ] || fail "No saved: $(value_of ServiceUser)"
    # Yes: saves, then closes; the password is stored enciphered.
    start_setup
    read_window
    driver click "$title" kChkUserPswd 10 >/dev/null
    driver settext "$title" kEdUser "varto" 10 >/dev/null
    driver settext "$title" kEdPswd "tajné heslo" 10 >/dev/null
    driver close "$title" 10 >/dev/null
    driver press Potvrzení Ano 30 >/dev/null || fail "no question"
    wait_ended
    [ "$(value_of ServiceUser)|$(value_of ServiceUserAndPswd)" = "sz:varto|dword:1" ] ||
      fail "Yes saved $(value_of ServiceUser)|$(value_of ServiceUserAndPswd)"
    stored=$(value_of ServicePswd)
    [[ $stored == sz:VARTOCRPT/1* ]] && [[ $stored != *tajné* ]] || fail "password stored as $stored"
    # Shown back deciphered.
    start_setup
    read_window
    [ "$(text_of kEdPswd)" = "tajné heslo" ] || fail "password shown as \"$(text_of kEdPswd)\""
    [ "$(grep '^Button|kChkUserPswd|' <<<"$controls" | cut -d'|' -f4)" != "" ] ||
      fail "no check box"
    close_setup
    ;;

  wrong_type)
    fresh_program_folder
    set_registry "$(printf '%s\r\n' '"TargetDir"="C:\\t"' '"IntervalDown"="ten"')"
    start_setup
    box=$(driver press FTPVartoDnSetup OK 30)
    grep -qx "Invalid data type for 'IntervalDown'" <<<"$box" || fail "error box: $box"
    # The window opens all the same, its caption without the version.
    read_window "Nastavení programu FTP Varto Down"
    [ "$(text_of kEdTarget)" = 'C:\t' ] ||
      fail "values before the bad one not loaded: $(text_of kEdTarget)"
    [ "$(value_of IntervalDown)" = "sz:ten" ] || fail "the bad value was overwritten"
    driver close "Nastavení programu FTP Varto Down" 10 >/dev/null
    wait_ended

    # A password that does not decipher, and one whose cipher key is gone:
    # the reason in the error box, the rest loaded and the window created in
    # full: no service, so no panel button; the password box empty. The
    # stored password is kept whether the window is closed (which asks
    # nothing) or another setting saved.
    enciphered=$(printf 'heslo' | wine "$bin/vartocrpt.exe" encrypt 2>/dev/null |
      tr -d '\r' | paste -sd' ')
    # stored|reason|what the user does
    for scenario in "not enciphered|header line missing|close" \
      "${enciphered// /}|VartoCrpt.key|save"; do
      IFS='|' read -r stored reason action <<<"$scenario"
      [ "$reason" = VartoCrpt.key ] && rm "$program_dir/VartoCrpt.key"
      set_registry "$(printf '%s\r\n' '"TargetDir"="C:\\t"' '"ServiceUserAndPswd"=dword:1' \
        '"ServiceUser"="varto"' "\"ServicePswd\"=\"$stored\"")"
      start_setup
      box=$(driver press FTPVartoDnSetup OK 30)
      grep -q "^Cannot decipher 'ServicePswd': .*$reason" <<<"$box" ||
        fail "password $stored: box $box"
      read_window
      [ -z "$(text_of kEdPswd)" ] || fail "password $stored shown as $(text_of kEdPswd)"
      [ "$(text_of kEdUser)" = varto ] || fail "password $stored: the user not loaded"
      [ "$(text_of kStStatus)" = "Služba není nainstalována" ] ||
        fail "status $(text_of kStStatus)"
      for control in kBtnInstall kSbRun kSbPause kSbStop kBtnUninstall; do
        [ "$(grep "^Button|$control|" <<<"$controls" | cut -d'|' -f5)" = 0 ] ||
          fail "password $stored: panel button $control enabled without a service"
      done
      if [ "$action" = save ]; then
        driver settext "$title" kSpinInterval 7 10 >/dev/null
        driver click "$title" kButton1 10 >/dev/null
        interval_saved() { [ "$(value_of IntervalDown)" = dword:7 ]; }
        wait_until 30 interval_saved || fail "the changed interval not saved"
      fi
      driver close "$title" 10 >/dev/null
      # The guard would keep the program open.
      wait_ended
      [ "$(value_of ServicePswd)" = "sz:$stored" ] || fail "password $stored overwritten"
    done
    ;;

  choosers)
    # Cancelled choosers and viewers change nothing; a chosen file goes in.
    fresh_program_folder
    cp "$bin/FTPVartoService.exe" "$program_dir/"
    printf 'key' >"$program_dir/chosen.key"
    # The file choosers open in the folder of the file named.
    set_registry "$(printf '%s\r\n' '"TargetDir"="C:\\t"' '"MessageDir"="C:\\m"' \
      '"LogDirDown"="C:\\l"' '"KeyFileDown"="C:\\FTPVarto Setup\\old.key"' \
      '"Service"="C:\\FTPVarto Setup\\none.exe"')"
    start_setup
    read_window
    # button|dialog's title (its button 2 cancels)
    while IFS='|' read -r button dialog; do
      driver click "$title" "$button" 10 >/dev/null
      driver click "$dialog" IDCANCEL 30 >/dev/null || fail "$button: no dialog \"$dialog\""
    done <<'TABLE'
kSpeedButton1|Browse for Folder
kSpeedButton8|Open
kSpeedButton4|Open
kSbLogView|Open
kSbMsgView|Open
TABLE
    read_window
    [ "$(text_of kEdTarget)|$(text_of kEdKey)|$(text_of kEdService)" = \
      "C:\\t|$win_program\\old.key|$win_program\\none.exe" ] ||
      fail "a cancelled chooser changed" \
        "$(text_of kEdTarget)|$(text_of kEdKey)|$(text_of kEdService)"
    [ -z "$(text_of kLblVersion)" ] || fail "version of a missing service: $(text_of kLblVersion)"
    # The key file and the service program chosen by name in that folder.
    for pair in "kSpeedButton8|chosen.key" "kSpeedButton4|FTPVartoService.exe"; do
      IFS='|' read -r button file <<<"$pair"
      driver click "$title" "$button" 10 >/dev/null
      # The dialog fills its name field once it shows: the name goes in after.
      driver list Open 30 >/dev/null || fail "$button: no dialog"
      wait_until 30 name_typed "$file" || fail "$button: the name field does not keep $file"
      driver command Open IDOK 10 >/dev/null
      wait_until 30 dialog_gone Open || fail "$button: the dialog stays"
    done
    read_window
    [ "$(text_of kEdKey)|$(text_of kEdService)|$(text_of kLblVersion)" = \
      "$win_program\\chosen.key|$win_program\\FTPVartoService.exe|$version" ] ||
      fail "chosen: $(text_of kEdKey)|$(text_of kEdService)|$(text_of kLblVersion)"
    # The folder browser offers file-system folders only; one chosen goes in.
    browser="Browse for Folder"
    driver click "$title" kSpeedButton1 10 >/dev/null
    driver focus "$browser" FolderTree 30 >/dev/null || fail "no folder browser"
    # Desktop, "/", Documents, My Computer: the last is no folder.
    for _ in 1 2 3; do driver key "$browser" down 5 >/dev/null; done
    ok_is() { [ "$(driver list "$browser" 5 | grep '^Button|IDOK|' | cut -d'|' -f5)" = "$1" ]; }
    wait_until 30 ok_is 0 || fail "OK offered for My Computer"
    driver key "$browser" up 5 >/dev/null
    wait_until 30 ok_is 1 || fail "OK not offered for Documents"
    driver click "$browser" IDOK 5 >/dev/null
    documents_chosen() {
      controls=$(driver list "$title" 5) || return 1
      [[ $(text_of kEdTarget) == 'C:\users\'*'\Documents'* ]]
    }
    wait_until 30 documents_chosen || fail "folder chosen: $(text_of kEdTarget)"
    # A chosen file is a change: closing asks.
    driver close "$title" 10 >/dev/null
    driver press Potvrzení Ne 30 >/dev/null || fail "closing after a choice asked nothing"
    wait_ended
    [ "$(value_of KeyFileDown)" = "sz:$win_program\\old.key" ] ||
      fail "No saved $(value_of KeyFileDown)"
    ;;

  menu_and_buttons)
    fresh_program_folder
    set_registry "$(printf '%s\r\n' '"TargetDir"="C:\\t"' '"MessageDir"="C:\\m"' '"LogDirDown"="C:\\l"')"
    start_setup
    read_window
    # The tools menu opens at the tools button's top-right corner, the
    # window's context menu where the click was.
    IFS=, read -r left top width _ <<<"$(driver screen "$title" kSbTools 10)"
    driver click "$title" kSbTools 10 >/dev/null
    shown=$(driver menu 10 | head -n 1)
    [ "$shown" = "$((left + width)),$top" ] || fail "tools menu at $shown, not $((left + width)),$top"
    screenshot tools-menu
    driver key "$title" esc 5 >/dev/null
    IFS=, read -r left top _ <<<"$(driver screen "$title" kWindow 10)"
    driver rightclick "$title" 10 >/dev/null
    shown=$(driver menu 10 | head -n 1)
    [ "$shown" = "$((left + 10)),$((top + 10))" ] || fail "context menu at $shown"
    driver key "$title" esc 5 >/dev/null
    # Another program cannot read the menu's texts (the screenshot shows
    # them); its order shows in what the items open. Down steps over the
    # separator.
    # downs|the file filter the dialog offers
    while IFS='|' read -r downs filter; do
      driver click "$title" kSbTools 10 >/dev/null
      driver menu 10 >/dev/null
      for _ in $(seq "$downs"); do driver key "$title" down 5 >/dev/null; done
      driver key "$title" enter 5 >/dev/null
      offered=$(driver list Open 30 | grep '^ComboBox|cmb1|' | cut -d'|' -f6)
      [ "$offered" = "$filter" ] || fail "menu item $downs opens \"$offered\""
      driver click Open IDCANCEL 10 >/dev/null
    done <<'TABLE'
2|Log soubory (*.log)
3|Soubory zpráv (*.txt)
TABLE

    # The grouped buttons: the last one clicked stays pressed, a second
    # click lets it up. A pressed button's top-left edge is drawn dark.
    edges() {
      local shot=$shots/buttons.png control place l t
      import -window root "$shot" 2>/dev/null
      for control in kSbRun kSbPause kSbStop; do
        place=$(driver screen "$title" "$control" 5)
        IFS=, read -r l t _ <<<"$place"
        convert "$shot" -format "%[pixel:p{$((l + 1)),$((t + 1))}] " info:
      done
    }
    mkdir -p "$shots"
    read -r up _ <<<"$(edges)"
    # clicked|sbRun sbPause sbStop (P pressed, U up)
    while IFS='|' read -r clicked looks; do
      driver click "$title" "$clicked" 10 >/dev/null
      expected=
      for look in $looks; do
        [ "$look" = U ] && expected+="$up " || expected+="pressed "
      done
      drawn_as_expected() {
        local colour seen=
        drawn=$(edges)
        for colour in $drawn; do [ "$colour" = "$up" ] && seen+="$up " || seen+="pressed "; done
        [ "$seen" = "$expected" ]
      }
      wait_until 30 drawn_as_expected || fail "after $clicked: $drawn"
    done <<'TABLE'
kSbRun|P U U
kSbPause|U P U
kSbStop|U U P
kSbStop|U U U
TABLE

    # A typed value out of range is clamped when the spin edit loses the
    # focus, not while typing.
    driver focus "$title" kSpinInterval 10 >/dev/null
    driver settext "$title" kSpinInterval 500 10 >/dev/null
    read_window
    [ "$(text_of kSpinInterval)" = 500 ] || fail "clamped while typing: $(text_of kSpinInterval)"
    driver focus "$title" kSpinLogSize 10 >/dev/null
    driver settext "$title" kSpinLogSize 7 10 >/dev/null
    driver focus "$title" kSpinInterval 10 >/dev/null
    read_window
    [ "$(text_of kSpinInterval)|$(text_of kSpinLogSize)" = "99|50" ] ||
      fail "left with $(text_of kSpinInterval)|$(text_of kSpinLogSize)"
    driver close "$title" 10 >/dev/null
    driver press Potvrzení Ne 30 >/dev/null || fail "typed values are no change"
    wait_ended
    ;;

  hostile_folder_and_texts)
    # A read-only program folder: the default folders cannot be made, and
    # are still filled in and saved.
    set_registry ""
    fresh_program_folder
    mount --bind "$program_dir" "$program_dir" && mount -o remount,bind,ro "$program_dir" ||
      fail "cannot make the program folder read-only"
    start_setup
    read_window
    [ ! -e "$program_dir/Data" ] || fail "a folder was made in a read-only folder"
    [ "$(text_of kEdTarget)|$(value_of TargetDir)" = "$win_program\\Data|sz:$win_program\\Data" ] ||
      fail "default not filled in and saved: $(text_of kEdTarget)|$(value_of TargetDir)"
    close_setup
    umount "$program_dir" || umount -l "$program_dir"

    # Texts far longer than a path: shown whole and saved back unchanged.
    long=$(head -c 70000 /dev/zero | tr '\0' d)
    user=$(head -c 3000 /dev/zero | tr '\0' u)
    set_registry "$(printf '%s\r\n' "\"TargetDir\"=\"C:\\\\$long\"" '"MessageDir"="C:\\m"' \
      '"LogDirDown"="C:\\l"' "\"ServiceUser\"=\"$user\"" "\"Service\"=\"C:\\\\$long.exe\"")"
    start_setup
    read_window
    [ "$(text_of kEdTarget)" = "C:\\$long" ] || fail "long folder not shown whole"
    driver click "$title" kButton1 10 >/dev/null
    long_saved() { [ "$(value_of TargetDir)" = "sz:C:\\$long" ]; }
    wait_until 30 long_saved || fail "long folder saved otherwise"
    [ "$(value_of ServiceUser)" = "sz:$user" ] || fail "long user saved otherwise"
    [ -z "$(text_of kLblVersion)" ] || fail "version of a missing service: $(text_of kLblVersion)"
    close_setup
    ;;

  restart_question)
    # Saving asks to restart the service only while it runs.
    fresh_program_folder
    cp "$bin/FTPVartoService.exe" "$program_dir/"
    # Nothing left for the first-run defaults, which would save at once.
    set_registry "$(printf '%s\r\n' '"TargetDir"="C:\\t"' '"MessageDir"="C:\\m"' \
      '"LogDirDown"="C:\\l"' '"KeyFileDown"="C:\\none.key"' \
      '"Service"="C:\\FTPVarto Setup\\FTPVartoService.exe"')"
    service() { wine "$bin/ftpvarto_service_control.exe" "$@" </dev/null >/dev/null 2>&1; }
    service stop
    service wait STOPPED 20
    service delete
    wine "$win_program\FTPVartoService.exe" /install /silent </dev/null >/dev/null 2>&1 ||
      fail "install"
    service start && service wait RUNNING 20 || fail "the service does not run"
    start_setup
    read_window
    driver click "$title" kButton1 10 >/dev/null
    question=$(driver press Potvrzení Ne 30)
    grep -qx 'Aby se projevily změny, je nutno službu restartovat !!' <<<"$question" &&
      grep -qx 'Restartovat nyní ??' <<<"$question" || fail "restart question: $question"
    service stop
    service wait STOPPED 20 || fail "the service does not stop"
    driver click "$title" kButton1 10 >/dev/null
    driver absent Potvrzení 3 || fail "asked to restart a stopped service"
    close_setup
    service delete
    ;;

  *)
    fail "no such case"
    ;;
esac

report_and_end
