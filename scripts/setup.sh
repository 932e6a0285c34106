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
  # the client library's MP4 writer
  libavformat-dev libavcodec-dev libavutil-dev
  # text recognition
  libvips-dev libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng
  # tests and benchmarks
  libgtest-dev libgmock-dev xvfb x11-utils x11-xserver-utils xdotool ffmpeg xterm
  imagemagick fonts-dejavu-core fonts-liberation fonts-noto-core time bc locales
  # fuzzing and sanitizer builds (scripts/fuzz.sh, scripts/test.sh): clang with
  # libFuzzer, and its OpenMP for the recognition program
  clang-14 libclang-rt-14-dev libomp-14-dev
  # the private Wayland desktop of the end-to-end tests, and the peer of the
  # Wayland capture benchmark
  dbus-daemon pipewire wireplumber sway xdg-desktop-portal xdg-desktop-portal-wlr libwayland-dev
  wayland-protocols gstreamer1.0-tools gstreamer1.0-pipewire gstreamer1.0-plugins-base
  gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad
  # the private GNOME desktop of the end-to-end tests: a headless shell with a
  # virtual monitor and the GNOME portal backend (about 120 packages, 360 MB,
  # two minutes to install)
  gnome-shell xdg-desktop-portal-gnome
  # the private KDE Plasma desktop of the end-to-end tests: KWin with a
  # virtual output, the KDE portal backend, what its screen-sharing dialog
  # loads (Qt's Wayland platform, Plasma's dialog and task-manager QML, the
  # PipeWire preview), and KWin's fake-input protocol for the test's person
  # (about 310 packages, 204 MB to download, 640 MB installed, under a minute
  # to install here)
  kwin-wayland xdg-desktop-portal-kde qtwayland5 plasma-workspace
  qml-module-org-kde-pipewire plasma-wayland-protocols
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the test that numbers ignore the locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j"$(nproc)"
