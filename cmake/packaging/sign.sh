#!/bin/sh
# Signs one Windows executable in place with a code-signing certificate (osslsigncode, SHA-256),
# with a time stamp where a server is named; the signature replaces any earlier one. cpack calls
# it for the programs (sign-programs.cmake) and makensis for the installer and its uninstaller.
#   sign.sh PKCS12 PASSWORD_FILE|"" TIMESTAMP_URL|"" FILE
set -eu
pkcs12=$1 password=$2 timestamp=$3 file=$4
set -- sign -pkcs12 "$pkcs12" -h sha256 -n "Corvana Pellquin"
[ -z "$password" ] || set -- "$@" -readpass "$password"
[ -z "$timestamp" ] || set -- "$@" -ts "$timestamp"
rm -f "$file.signed"
osslsigncode "$@" -in "$file" -out "$file.signed" >/dev/null
mv -f "$file.signed" "$file"
