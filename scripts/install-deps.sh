#!/usr/bin/env bash
# Installs every Debian package that building and testing the system needs.
# Idempotent: does nothing (and prints nothing) when all packages are present.
set -euo pipefail

PACKAGES=(
  # X11, Xvfb and synthetic events
  xvfb xauth xfonts-base x11-utils x11-apps xdotool imagemagick libxtst-dev libx11-dev
  # graphics and image formats
  libgl-dev libglu1-mesa-dev libpng-dev zlib1g-dev libtiff-dev libgraphicsmagick++1-dev libgl2ps-dev
  # Video4Linux 1 emulation for the frame grabbers
  libv4l-dev
  # 3-D, Tcl/Tk, uBLAS
  libvtk9-dev tcl8.6-dev tk8.6-dev libboost-dev
  # database
  mariadb-server mariadb-client libmariadb-dev default-libmysqlclient-dev
  # SOAP, stemming, SDP solvers
  gsoap libgsoap-dev libstemmer-dev coinor-csdp sdpa
  # outside programs and the toolchain
  gzip ncompress ghostscript time tidy wget curl ccache cmake ninja-build pkg-config build-essential python3
  libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang
  # references used only by tests and benchmarks
  libeigen3-dev libopencv-dev python3-numpy python3-scipy gdal-bin libtiff-tools graphicsmagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/zel-install-deps.log 2>&1 || {
  tail -40 /tmp/zel-install-deps.log; exit 1; }
echo "install-deps: done"
