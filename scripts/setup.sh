#!/usr/bin/env bash
# Installs every Debian package the project needs, then configures and builds.
# Idempotent and non-interactive; run as root (or with sudo available).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config ninja-build
  # capture
  libxcb1-dev libxcb-shm0-dev libxcb-damage0-dev libxcb-composite0-dev
  libxcb-randr0-dev libxcb-xfixes0-dev libxcb-render0-dev libxcb-icccm4-dev
  libxcb-ewmh-dev libxcb-xtest0-dev
  # capture on Wayland: the ScreenCast portal over D-Bus, and PipeWire
  libglib2.0-dev libglib2.0-bin libpipewire-0.3-dev
  # pixels and compression
  libyuv-dev libx264-dev
  # JSON, Unicode
  nlohmann-json3-dev libicu-dev
  # text recognition
  libvips-dev libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng
  # tests and benchmarks
  libgtest-dev libgmock-dev xvfb x11-utils x11-xserver-utils xdotool ffmpeg
  imagemagick fonts-dejavu-core time bc
  # the private Wayland desktop of the end-to-end tests, and the peer of the
  # Wayland capture benchmark
  dbus-daemon pipewire wireplumber sway xdg-desktop-portal xdg-desktop-portal-wlr libwayland-dev
  wayland-protocols gstreamer1.0-tools gstreamer1.0-pipewire gstreamer1.0-plugins-base
  gstreamer1.0-plugins-ugly
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j"$(nproc)"
