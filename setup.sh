#!/usr/bin/env bash
# Set-up for a Debian 12 machine: installs what the build needs (only what is
# missing), builds, and runs the main job or the test suite.
#   ./setup.sh run    build and run the main program
#   ./setup.sh test   build and run every test
#   ./setup.sh deps   install packages only
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}

packages=(
  # toolchain and test frameworks
  g++ cmake ninja-build ccache clang llvm libclang-rt-14-dev libfuzzer-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev pkg-config tzdata
  # benchmark peers
  libprotobuf-dev protobuf-compiler libicu-dev libtbb-dev libevent-dev libboost-context-dev
  # fenbench and the display tools
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libx11-dev libegl-dev libgles-dev
  libegl-mesa0 libgl1-mesa-dri x11-utils xvfb xauth libdrm-dev
  # task-flow runtime, tracer, profiler plug-ins, debugger client
  libunwind-dev bpftool libbpf-dev libelf-dev libssl-dev libuv1-dev libcjson-dev
)
# Each component lists what it needs in a packages.txt of its own.
while read -r name; do
  packages+=("$name")
done < <(tools/collect-packages.sh .)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

jobs=$(nproc)
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  # build/gst-env runs a command on the patched media framework libraries.
  if [ "$1" = default ] && [ -x build/default/gst-env ]; then
    ln -sfn default/gst-env build/gst-env
  fi
}

case "$mode" in
  deps) ;;
  run)
    build default
    exec ./tools/run-main.sh build/default
    ;;
  test)
    build default
    ./tools/run-tests.sh default -j "$jobs"
    ;;
  *)
    echo "usage: $0 run|test|deps" >&2
    exit 2
    ;;
esac
