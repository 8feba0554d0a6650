#!/bin/sh
# setup.exe as a user runs it: made by cpack from the Windows build, installed silently into a
# wine prefix of its own, the installed pellquin.exe run, then removed by its uninstaller.
# The user's stored values and run logs must survive the removal; nothing else of ours may.
#   setup_test.sh BUILD_DIR
# The installer and uninstaller hand their work to other processes and return: `wineserver -w`
# waits until every process of the prefix has ended (this prefix keeps no server running).
set -u
bin=$1
work=$bin/setup-test
rm -rf "$work"
mkdir -p "$work"
log=$work/wine.log
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

cpack --config "$bin/CPackConfig.cmake" -G NSIS -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
setup=$work/setup.exe
[ -f "$setup" ] || { echo "no setup.exe"; cat "$work/cpack.log"; exit 1; }
echo "setup.exe: $(stat -c %s "$setup") bytes"

export WINEPREFIX="$work/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=wine
[ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
# Wine's own output goes to a file: its system processes would keep ctest's pipe open.
wine_wait() {
  "$wine" "$@" </dev/null >>"$log" 2>&1
  code=$?
  wineserver -w
  return $code
}
wineboot --init </dev/null >>"$log" 2>&1
# Windows without a display, as in the other tests' prefixes (tools/wine-run).
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >>"$log" 2>&1
wineserver -w

drive=$WINEPREFIX/drive_c
dir="$drive/Program Files/Corvana Pellquin"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Corvana Pellquin"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvana Pellquin'

wine_wait "$setup" /S || fail "setup.exe /S ended with $code"
for f in pellquin.exe uninstall.exe Bilder; do
  [ -e "$dir/$f" ] || fail "not installed: $f"
done
[ -n "$(ls "$dir/Bilder" 2>/dev/null)" ] || fail "the Bilder folder is empty"
[ ! -e "$dir/CP210xManufacturing.dll" ] || fail "the tests' stand-in library was installed"
if [ -e "$dir/pcorvanabrowser.exe" ]; then
  [ -e "$menu/Corvana Browser.lnk" ] || fail "no Start-menu entry for pcorvanabrowser.exe"
else
  [ ! -e "$menu" ] || fail "a Start-menu folder with nothing to start: $(ls "$menu")"
fi
shown=$("$wine" reg query "$key" /v DisplayVersion 2>/dev/null </dev/null | tr -d '\r')
wineserver -w
echo "$shown" | grep -q 'DisplayVersion.*2\.2\.0\.3' || fail "DisplayVersion in the list of programs: $shown"
echo "firewall steps:"
cat "$dir/setup.log" 2>/dev/null || fail "no setup.log"
for p in pellquin.exe pcorvanabrowser.exe; do
  [ ! -e "$dir/$p" ] || grep -q "add rule $p: 0" "$dir/setup.log" || fail "no firewall rule for $p"
done

version=$("$wine" "$dir/pellquin.exe" --version </dev/null 2>&1 | tr -d '\r')
wineserver -w
echo "$version" | head -1
echo "$version" | head -1 | grep -qx 'pellquin 2\.2\.0\.3' || fail "pellquin.exe --version: $version"

# The installed browser starts from the installed files alone (a missing DLL or plugin would end
# it at once) and shows its login window at first start: the case of test_win_program that reads
# the window out, pointed at the installed folder.
if [ -e "$dir/pcorvanabrowser.exe" ]; then
  CORVANA_INSTALLED_FOLDER='C:\Program Files\Corvana Pellquin' "$wine" \
    "$bin/bin/test_win_program.exe" --gtest_filter=Program.TheInstalledFolderStartsOnItsOwn \
    </dev/null >"$work/program.log" 2>&1
  code=$?
  wineserver -w
  tr -d '\r' <"$work/program.log" | grep '^\[ *\(OK\|FAILED\) *\]'
  [ $code -eq 0 ] || { fail "the installed program did not show its login window"; cat "$work/program.log"; }
fi

# What the user made of the program: stored values, and a run log.
"$wine" reg add 'HKCU\corvana_halvern' /v corvana_browser_userid /d K10422 /f </dev/null >>"$log" 2>&1
wineserver -w
runs=$(find "$drive/users" -maxdepth 3 -path '*/AppData/Local' -not -path '*/Public/*' | head -1)/corvana/runs
mkdir -p "$runs"
echo run >"$runs/20260101-120000.log"

wine_wait "$dir/uninstall.exe" /S || fail "uninstall.exe /S ended with $code"
left=$(find "$drive" -iname '*corvana*' -o -iname '*pellquin*' -o -iname 'Bilder' | grep -v "^$runs\|/corvana$")
[ -z "$left" ] || fail "left behind: $left"
"$wine" reg query "$key" </dev/null >/dev/null 2>&1 && fail "the list of programs still names it"
wineserver -w
"$wine" reg query 'HKCU\corvana_halvern' /v corvana_browser_userid </dev/null 2>/dev/null |
  grep -q K10422 || fail "the user's stored values went"
wineserver -w
[ -f "$runs/20260101-120000.log" ] || fail "the run logs went"

# Where netsh cannot set the rule (here: it is missing), setup still installs and says why.
mv "$drive/windows/system32/netsh.exe" "$work/netsh.exe"
wine_wait "$setup" /S || fail "setup.exe /S without netsh ended with $code"
[ -e "$dir/pellquin.exe" ] || fail "not installed without netsh"
grep -q "add rule pellquin.exe: error" "$dir/setup.log" ||
  fail "the firewall step's failure is not in setup.log: $(cat "$dir/setup.log")"

[ $status = 0 ] && echo "setup.exe installs, pellquin.exe runs, uninstall.exe removes it"
exit $status
