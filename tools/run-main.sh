#!/usr/bin/env bash
# The main job: fenbench rendering its default scenes headless on Mesa, or
# the log demo while the benchmark is not part of the build.
set -euo pipefail
build=${1:-build/default}
if [ -x "$build/benchmark/fenbench" ]; then
  export LIBGL_ALWAYS_SOFTWARE=1
  exec xvfb-run -a "$build/benchmark/fenbench"
fi
exec "$build/platform/log/vulog_demo"
