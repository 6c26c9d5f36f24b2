#!/usr/bin/env bash
# Builds the Debian package build/orvi_<version>_<arch>.deb with CPack: the program and its
# tools in /usr/bin, the report template in /usr/share/orvi, a menu entry, the README.
# Install it with:  apt install ./build/orvi_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# dpkg-shlibdeps (dpkg-dev) works out the package's library dependencies.
export DEBIAN_FRONTEND=noninteractive
if ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null; then
  apt-get update && apt-get install -y --no-install-recommends dpkg-dev file
fi
bash scripts/build.sh release orvi ascan-sim orvi-calc orvi-archive
(cd build && rm -f orvi_*.deb && cpack -G DEB >/dev/null)
ls build/orvi_*.deb
