#!/bin/bash
# The program takes no options, Qt's own included: started as `pcorvanabrowser -platform nosuch`
# (a platform Qt does not have, which would end it at once), it starts on the platform the
# environment names and writes its first read-out of the windows.
#   qt_options_test.sh PROGRAM (the test twin, pcorvanabrowser_uidump)
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
export QT_QPA_PLATFORM=offscreen CORVANA_UI_DUMP=$work/ui.dump QTWEBENGINE_DISABLE_SANDBOX=1
"$program" -platform nosuch -platformpluginpath "$work/plugins" >"$work/out.log" 2>&1 &
pid=$!
# The first read-out is written as soon as the windows exist; a refused start ends the process.
for _ in $(seq 600); do
  [ -s "$CORVANA_UI_DUMP" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if [ -s "$CORVANA_UI_DUMP" ]; then
  kill $pid
  wait $pid 2>/dev/null
  echo "started on the environment's platform, options not taken"
  exit 0
fi
kill $pid 2>/dev/null
wait $pid 2>/dev/null
echo "FAIL: the program did not start with Qt's options on its command line:"
cat "$work/out.log"
exit 1
