#!/usr/bin/env bash
# Tries the Debian package as a clinic would meet it: a fresh Debian 12 root (debootstrap),
# `apt install ./orvi_*.deb`, then, as an ordinary user under Xvfb, the program started from its
# menu entry, the settings panel opened and saved with the keyboard, and the settings file looked
# for in the user's data folder. Needs root (debootstrap, chroot, mount). Not part of the tests.
# Usage: scripts/test-deb.sh [path/to/orvi_*.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
command -v debootstrap >/dev/null || { apt-get update && apt-get install -y --no-install-recommends debootstrap; }
deb="${1:-}"
if [ -z "$deb" ]; then
  bash scripts/package.sh
  deb=$(ls build/orvi_*.deb | head -1)
fi
# The machine's own Debian mirror.
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror="${mirror:-http://deb.debian.org/debian}"

top="$PWD/build-deb"
pristine="$top/root-pristine"
root="$top/root"
mkdir -p "$top"
if [ ! -d "$pristine" ]; then
  rm -rf "$pristine.tmp"
  debootstrap --variant=minbase bookworm "$pristine.tmp" "$mirror"
  mv "$pristine.tmp" "$pristine"
fi
cleanup() {
  for m in dev/pts proc; do mountpoint -q "$root/$m" && umount -l "$root/$m" || true; done
}
trap cleanup EXIT
cleanup
rm -rf "$root"
cp -a "$pristine" "$root" # every run starts from an untouched root
mount -t proc proc "$root/proc"
mount -t devpts devpts "$root/dev/pts" 2>/dev/null || true
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/root/"
debname=$(basename "$deb")

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

echo "== apt install ./$debname"
in_root apt-get update -q
in_root sh -c "cd /root && apt install -y --no-install-recommends ./$debname" | tail -3
# Tools of this test only: an X server, a keyboard, a screenshot.
in_root apt-get install -y -q --no-install-recommends xvfb xauth xdotool x11-apps >/dev/null
in_root useradd -m clinic

cat > "$root/tmp/as-user.sh" <<'INNER'
#!/bin/sh
set -eu
export XDG_RUNTIME_DIR=/tmp/runtime-clinic
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
Xvfb :42 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
export DISPLAY=:42
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || sleep 2
# Start it the way the menu does: the desktop entry's command.
cmd=$(sed -n 's/^Exec=//p' /usr/share/applications/orvi.desktop)
echo "menu entry runs: $cmd"
$cmd >/tmp/orvi.log 2>&1 &
app=$!
wid=$(xdotool search --sync --limit 1 --name "QUELLIN Orvi - Ultrasound A-Scan")
echo "window up: $wid"
sleep 1
xdotool windowfocus --sync "$wid"
xdotool key --delay 200 alt+e     # S&ettings
sleep 1
xdotool key --delay 200 alt+s     # &Save
sleep 1
xwd -root -silent >/tmp/shot.xwd || true
kill "$app" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
f="$HOME/.local/share/Orvi/CommSett.Dat"
if [ -f "$f" ]; then
  echo "settings saved to $f ($(wc -c <"$f") bytes): $(head -c 14 "$f")"
else
  echo "no settings file in the user's data folder"; ls -la "$HOME/.local/share" 2>&1 || true
  cat /tmp/orvi.log; exit 1
fi
if [ -f /usr/share/orvi/ascan.html ]; then
  cmp /usr/share/orvi/ascan.html "$HOME/.local/share/Orvi/ascan.html" && echo "template copied to the user's folder"
fi
ls -la "$HOME/.local/share/Orvi"
INNER
chmod 755 "$root/tmp/as-user.sh"
echo "== as user clinic"
in_root su clinic -c /tmp/as-user.sh
[ -e "$root/usr/bin/CommSett.Dat" ] && { echo "settings written beside the program"; exit 1; }
if command -v convert >/dev/null && [ -f "$root/tmp/shot.xwd" ]; then
  convert "xwd:$root/tmp/shot.xwd" "$top/installed-window.png" 2>/dev/null && echo "screenshot: $top/installed-window.png"
fi
echo "== the installed package works"
