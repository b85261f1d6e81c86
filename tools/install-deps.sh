#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Brivon need.
# Only what is missing is installed; runs as root or through sudo.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git
  # application libraries
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev qt6-websockets-dev
  qtkeychain-qt6-dev libsecret-1-0 libgl-dev libgl1-mesa-dri
  libqt6opengl6-dev
  nlohmann-json3-dev libcjson-dev libzip-dev
  # HTTP and HTTPS: the online services and the stations' media; the trust store libcurl only
  # recommends
  libcurl4-openssl-dev libssl-dev ca-certificates
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libopencv-core-dev libopencv-imgproc-dev libavahi-client-dev libfreetype-dev
  # the sound server's default input (libpulse0 comes with it)
  libpulse-dev
  # photos: WebP and other formats through Qt's plugins, HEIF/HEIC through libheif
  qt6-image-formats-plugins libheif-dev
  # the toolkit's own texts (file dialogs, standard buttons) in the interface languages
  qt6-translations-l10n
  fonts-dejavu-core
  # the symbols and pictographs the carried fonts lack (the live screen's cue mark 🔖)
  fonts-symbola
  # tests: GoogleTest, benchmarks and the real components tests start
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-xserver-utils xauth
  dbus-daemon dbus-bin gnome-keyring libsecret-tools
  pulseaudio pulseaudio-utils
  ffmpeg
  # TLS tests: a certificate made for the test
  openssl
  # OSC tests: a real sender (oscsend)
  liblo-tools
  # DNS-SD tests: avahi-daemon inside a private network namespace (nsenter and unshare come
  # with util-linux)
  avahi-daemon avahi-utils iproute2 util-linux
)
# The sign-in tests run an OpenID provider under Node.js: Debian's where none is installed.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

# A system daemon that is masked or off keeps stations from finding each other: say so; the README
# says how to turn it on.
avahi_note() {
  [ -d /run/systemd/system ] || return 0
  local state
  state=$(systemctl is-enabled avahi-daemon.service 2>/dev/null || true)
  case "$state" in
    masked|disabled)
      echo "[deps] avahi-daemon está $state: as estações não se encontram na rede (README, \"Stations on the local network\")" >&2 ;;
  esac
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "[deps] nada a instalar" >&2
  avahi_note
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "[deps] é preciso root ou sudo para instalar: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "[deps] instalando: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# The system's avahi-daemon is left as the package sets it up (enabled): stations find each other
# through it. The tests never use it: they run their own daemon in a private network namespace.
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
avahi_note
