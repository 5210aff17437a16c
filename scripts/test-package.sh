#!/usr/bin/env bash
# Installs the package of dist/ into a fresh Debian root (debootstrap minbase,
# then apt-get install of the .deb in a chroot) and uses it there: the
# command-line companion, a compile of the example project, the updater's
# refusal of a missing operation file, and the desktop program on the
# offscreen platform. Needs root and Debian's mirror; run scripts/package.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls dist/tessarel_*.deb | tail -1)
root=${TESSAREL_PACKAGE_ROOT:-/tmp/tessarel-package-root}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends debootstrap
fi
if [ ! -x "$root/usr/bin/apt-get" ]; then
  $SUDO rm -rf "$root"
  $SUDO debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
fi
$SUDO mount -t proc proc "$root/proc"
trap '$SUDO umount "$root/proc" || true' EXIT
in_root() { $SUDO chroot "$root" env HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

echo "== install $(basename "$deb")"
$SUDO cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" >/dev/null
in_root dpkg -s tessarel | grep -E '^(Package|Version|Depends):'
# Opened at run time: by the version check, and at the first decryption.
in_root sh -c 'ls /usr/lib/*/libcurl.so.4 /usr/lib/*/libcrypto.so.3'

echo "== tessarel-cli --version"
in_root tessarel-cli --version

echo "== compile the example project"
$SUDO rm -rf "$root/tmp/Building"
$SUDO cp -r examples/building/Building "$root/tmp/Building"
in_root tessarel-cli compile /tmp/Building
in_root ls -l /tmp/Building/bin

echo "== the updater refuses a missing operation file, sending nothing"
set +e
in_root Ethernet_Update --no-window --file /tmp/no-such-operation-file.xml
rc=$?
set -e
echo "Ethernet_Update exit $rc"
[ "$rc" -eq 2 ]

echo "== the desktop program on the offscreen platform (5 s)"
set +e
in_root env QT_QPA_PLATFORM=offscreen timeout 5 tessarel
rc=$?
set -e
if [ "$rc" -ne 124 ]; then
  echo "the desktop program ended with $rc before the 5 s were over" >&2
  exit 1
fi
echo "ran until stopped; its folders in the user's data folder:"
in_root ls /root/.local/share/tessarel
echo "the shipped languages in its language folder:"
in_root ls /root/.local/share/tessarel/LANGUAGE
in_root test -f /root/.local/share/tessarel/LANGUAGE/Italiano.lng
in_root test -f /root/.local/share/tessarel/LANGUAGE/Deutsch.bmp
echo "== package test passed"
