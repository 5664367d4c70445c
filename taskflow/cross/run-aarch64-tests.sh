#!/usr/bin/env bash
# Cross-builds the task runtime for aarch64 and runs its tests under
# qemu-user. Needs (as root, once): dpkg --add-architecture arm64; apt-get
# update; apt-get install gcc-aarch64-linux-gnu g++-aarch64-linux-gnu
# qemu-user libunwind-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/aarch64}
jobs=${JOBS:-6}
components="platform/ashmem;base;platform/params;platform/log;platform/vutrace;platform/fault_dump;platform/qrun_kernel;taskflow"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$here/aarch64-toolchain.cmake" -DMIVO_COMPONENTS="$components" >/dev/null
cmake --build "$build" -j "$jobs" --target qrun qrun_demo qrun_c_abi_test qrun_coroutine_test qrun_queue_test \
  qrun_dependence_test qrun_worker_test qrun_api_test qrun_kernel_standin_test qrun_kernel_device_test \
  qrun_log_trace_test qrun_submit_fuzz qrun_env_level_fuzz vulogd vutrace_meter
# Some hosts run qemu-user without working guest threads: a probe that
# starts one thread tells before every runtime test hangs.
probe="$build/thread_probe"
printf '#include <thread>\nint main() { std::thread([] {}).join(); }\n' > "$probe.cpp"
aarch64-linux-gnu-g++ -O2 -pthread "$probe.cpp" -o "$probe"
if ! timeout 20 qemu-aarch64 -L /usr/aarch64-linux-gnu "$probe"; then
  echo "qemu-aarch64 cannot run a thread on this host: runtime tests skipped" >&2
  exit 1
fi
ctest --test-dir "$build" -L taskflow -j "$jobs" --output-on-failure --timeout 600
