#!/bin/bash
# setup.exe as a user runs it: made by cpack from the Windows build and signed with a throwaway
# certificate, installed silently into a wine prefix of its own over an older version (the
# installer as 2.2.0.3 shipped it, tests/win32/older-setup, with a file this version no longer
# ships and a plugin planted beside it), installed once more, the installed pellquin.exe run,
# then removed by its uninstaller. The user's stored values and run logs must survive the
# removal; nothing else of ours may. The firewall rules are kept by a stand-in netsh.exe
# (netsh_standin.cpp), which wine's own is not.
#   CORVANA_NETSH_STANDIN=NETSH_STANDIN.EXE setup_test.sh BUILD_DIR   (as ctest runs it)
# The installer and uninstaller hand their work to other processes and return: `wineserver -w`
# waits until every process of the prefix has ended (this prefix keeps no server running).
set -u
bin=$1
netsh_standin=${CORVANA_NETSH_STANDIN:?the stand-in netsh.exe, which the build names}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$bin/setup-test
rm -rf "$work"
mkdir -p "$work"
log=$work/wine.log
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# A throwaway code-signing certificate, made for this run.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvana Pellquin test signer" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/sign.key" -out "$work/sign.pem" \
  >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; exit 1; }
echo "geheim-$$" >"$work/sign.pass"
openssl pkcs12 -export -inkey "$work/sign.key" -in "$work/sign.pem" -out "$work/sign.p12" \
  -passout "file:$work/sign.pass" >>"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; exit 1; }

cpack --config "$bin/CPackConfig.cmake" -G NSIS -B "$work" \
  -D CPACK_CORVANA_SIGN_PKCS12="$work/sign.p12" -D CPACK_CORVANA_SIGN_PASSWORD_FILE="$work/sign.pass" \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
setup=$work/setup.exe
[ -f "$setup" ] || { echo "no setup.exe"; cat "$work/cpack.log"; exit 1; }
echo "setup.exe: $(stat -c %s "$setup") bytes"
# What this version ships: the folder cpack packed.
shipped=$(cd "$work"/_CPack_Packages/*/NSIS/setup && find . -mindepth 1 | sort)
[ -n "$shipped" ] || fail "no staged program folder"
verified() {
  osslsigncode verify -CAfile "$work/sign.pem" -in "$1" >"$work/verify.log" 2>&1 &&
    grep -q 'Signature verification: ok' "$work/verify.log"
}
if verified "$setup"; then echo "setup.exe: signature verified"; else
  fail "setup.exe is not signed as it should be: $(cat "$work/verify.log")"; fi

# The older version: the installer as it shipped, with a file of its own.
mkdir -p "$work/older-extra/platforms"
echo old >"$work/older-extra/legacy.txt"
cp "$setup" "$work/older-extra/platforms/qold.dll"
cpack --config "$bin/CPackConfig.cmake" -G NSIS -B "$work/older" \
  -D CPACK_MODULE_PATH="$source_dir/tests/win32/older-setup" -D CPACK_PACKAGE_VERSION=2.2.0.2 \
  -D CPACK_INSTALLED_DIRECTORIES="$work/older-extra;." >"$work/cpack-older.log" 2>&1 ||
  { cat "$work/cpack-older.log"; exit 1; }
older=$work/older/setup.exe

export WINEPREFIX="$work/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# netsh.exe=n: the stand-in put in its place, not wine's built-in one.
export WINEDLLOVERRIDES="mscoree,mshtml=;netsh.exe=n"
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

# The firewall rules as a list the test can read.
mv "$drive/windows/system32/netsh.exe" "$work/netsh.exe"
cp "$netsh_standin" "$drive/windows/system32/netsh.exe"
rules=$drive/netsh-rules.txt
rules_of() { grep -c "name=\"Corvana Pellquin ($1)\"" "$rules" 2>/dev/null; }

wine_wait "$older" /S || fail "the older setup.exe /S ended with $code"
[ -e "$dir/legacy.txt" ] || fail "the older version did not install"
[ "$(rules_of pellquin.exe)" = 1 ] || fail "the older version's rule is not there: $(cat "$rules")"
mkdir -p "$dir/platforms"
cp "$setup" "$dir/platforms/qstale.dll"

# The upgrade, twice: what stays is what this version ships, and one narrow rule per program.
for round in 1 2; do
  wine_wait "$setup" /S || fail "setup.exe /S (round $round) ended with $code"
done
installed=$(cd "$dir" && find . -mindepth 1 | grep -v '^\./uninstall\.exe$\|^\./setup\.log$' | sort)
extra=$(comm -13 <(echo "$shipped") <(echo "$installed"))
missing=$(comm -23 <(echo "$shipped") <(echo "$installed"))
[ -z "$extra" ] || fail "files this version does not ship: $extra"
[ -z "$missing" ] || fail "files not installed: $missing"
echo "firewall rules after two installs:"
cat "$rules"
for p in pellquin.exe pcorvanabrowser.exe; do
  [ -e "$dir/$p" ] || continue
  [ "$(rules_of $p)" = 1 ] || fail "not one rule for $p: $(rules_of $p)"
done
! grep -q 'profile=\(any\|public\)\|profile=[a-z,]*public' "$rules" || fail "a rule for the public profile"
[ "$(grep -c 'protocol=TCP remoteip=[0-9.]* profile=domain,private' "$rules")" = "$(wc -l <"$rules")" ] ||
  fail "a rule wider than TCP from the code server"
for f in pellquin.exe uninstall.exe pcorvanabrowser.exe; do
  [ -e "$dir/$f" ] || continue
  verified "$dir/$f" || fail "$f is not signed: $(cat "$work/verify.log")"
done
echo "installed programs and uninstaller: signatures verified"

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

# While a program of the tool runs, setup and the uninstaller refuse: here pellquin.exe waits
# for a code server that took its connection and says nothing.
listened=$work/listener.out
python3 -c '
import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept(); print("connected", flush=True)
time.sleep(120)
' </dev/null >"$listened" 2>&1 &
listener=$!
for _ in $(seq 100); do [ -s "$listened" ] && break; sleep 0.1; done
ftp_port=$(head -1 "$listened")
CORVANA_CODE_SERVER=127.0.0.1 CORVANA_CODE_SERVER_PORT=$ftp_port \
  "$wine" "$dir/pellquin.exe" fetch PQD_1.hex -o 'C:\fetched.hex' </dev/null >>"$log" 2>&1 &
running=$!
for _ in $(seq 300); do grep -q connected "$listened" && break; sleep 0.1; done
grep -q connected "$listened" || fail "pellquin.exe never reached the silent code server"
"$wine" "$setup" /S </dev/null >>"$log" 2>&1
code=$?
[ $code = 32 ] || fail "setup.exe /S ran beside a running pellquin.exe (ended with $code)"
# _?= runs it in place (by itself it hands over to a copy of itself and returns); it must stand
# unquoted at the end of the command line, as a batch file of cmd's passes it on.
printf '"C:\\Program Files\\Corvana Pellquin\\uninstall.exe" /S _?=C:\\Program Files\\Corvana Pellquin\r\nexit /b %%ERRORLEVEL%%\r\n' \
  >"$drive/uninstall-in-place.cmd"
"$wine" cmd /c 'C:\uninstall-in-place.cmd' </dev/null >>"$log" 2>&1
code=$?
[ $code = 32 ] || fail "uninstall.exe /S ran beside a running pellquin.exe (ended with $code)"
[ -e "$dir/pellquin.exe" ] || fail "the running program's folder was touched"
rm -f "$drive/uninstall-in-place.cmd"
kill $listener 2>/dev/null
wait $listener 2>/dev/null
wait $running 2>/dev/null
wineserver -w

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
[ ! -s "$rules" ] || fail "firewall rules left: $(cat "$rules")"

# Where netsh cannot set the rule (here: it is missing), setup still installs and says why.
rm "$drive/windows/system32/netsh.exe"
wine_wait "$setup" /S || fail "setup.exe /S without netsh ended with $code"
[ -e "$dir/pellquin.exe" ] || fail "not installed without netsh"
grep -q "add rule pellquin.exe: error" "$dir/setup.log" ||
  fail "the firewall step's failure is not in setup.log: $(cat "$dir/setup.log")"

[ $status = 0 ] && echo "setup.exe installs, pellquin.exe runs, uninstall.exe removes it"
exit $status
