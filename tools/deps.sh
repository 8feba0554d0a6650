#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; a no-op when all are there.
# With package names as arguments it installs those instead (tools/deps-windows.sh does).
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-webengine-dev qt6-pdf-dev libgl-dev poppler-utils
  libjpeg-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool vsftpd python3 python3-pyftpdlib imagemagick fonts-liberation
  lintian desktop-file-utils appstream nginx
)
[ $# -gt 0 ] && pkgs=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root or install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

# vsftpd and nginx are installed for the tests, which start their own copies on loopback.
# Installed plainly, Debian would start and enable them as system services: an FTP server for
# the local accounts on port 21 of every address, a web server on port 80. A policy that
# refuses every start keeps them down during the install; afterwards the ones installed now
# are stopped and disabled, on machines with or without systemd.
daemons=()
for p in "${missing[@]}"; do
  case "$p" in vsftpd | nginx) daemons+=("$p") ;; esac
done
policy="${CORVANA_POLICY_RC_D:-/usr/sbin/policy-rc.d}"
saved=""
restore_policy() {
  rm -f "$policy"
  [ -z "$saved" ] || mv "$saved" "$policy"
}
if [ ${#daemons[@]} -gt 0 ]; then
  if [ -e "$policy" ]; then
    saved="$policy.corvana-saved"
    mv "$policy" "$saved"
  fi
  trap restore_policy EXIT
  printf '#!/bin/sh\n# tools/deps.sh: no service starts while it installs\nexit 101\n' >"$policy"
  chmod 755 "$policy"
fi

apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

for d in ${daemons[@]+"${daemons[@]}"}; do
  if command -v systemctl >/dev/null 2>&1; then
    if [ -d /run/systemd/system ]; then
      systemctl disable --now "$d" >/dev/null 2>&1 || true
    else
      systemctl disable "$d" >/dev/null 2>&1 || true
    fi
  fi
  if command -v service >/dev/null 2>&1 && [ ! -d /run/systemd/system ]; then
    service "$d" stop >/dev/null 2>&1 || true
  fi
  if command -v update-rc.d >/dev/null 2>&1; then
    update-rc.d "$d" disable >/dev/null 2>&1 || true
  fi
done
