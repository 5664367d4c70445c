#!/usr/bin/env bash
# Builds the patched GStreamer prefix from Debian 12's 1.22 sources.
#   build-prefix.sh <state dir in the build tree> <link to create for the prefix>
# Sources come through apt-get source with private apt state (the system's apt
# configuration and lists are never touched). The prefix is cached outside the
# work tree under a key made of the source revisions and the patch series.
set -euo pipefail

state=$(realpath -m "$1")
# Resolve the directory only: the link itself may point at an older prefix.
link="$(realpath -m "$(dirname "$2")")/$(basename "$2")"
here=$(cd "$(dirname "$0")" && pwd)
cache=${MIVO_GST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mivo-gst}
jobs=${MIVO_GST_JOBS:-6}
packages=(gstreamer1.0 gst-plugins-base1.0 gst-plugins-good1.0 gst-plugins-bad1.0 glib2.0)
# Installed binary package whose source version is tried first.
declare -A binary_of=(
  [gstreamer1.0]=libgstreamer1.0-0
  [gst-plugins-base1.0]=libgstreamer-plugins-base1.0-0
  [gst-plugins-good1.0]=gstreamer1.0-plugins-good
  [gst-plugins-bad1.0]=libgstreamer-plugins-bad1.0-0
  [glib2.0]=libglib2.0-0
)
# Upstream version whose Debian revisions are candidates (default 1.22.0).
declare -A upstream_of=([glib2.0]=2.74.6)

mkdir -p "$state" "$cache/sources"
# Trees configured at once share the cache: one fetch and build at a time.
exec 9>"$cache/.lock"
flock 9
apt_dir=$state/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$apt_dir/preferences.d"

# deb-src entries derived from the system's enabled Debian sources.
: > "$apt_dir/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" >> "$apt_dir/sources.list"
done
rm -f "$apt_dir/sources.list.d/"*.sources
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  grep -qi 'debian' "$f" || continue
  sed 's/^Types:.*\<deb\>.*/Types: deb-src/I' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
done
apt_opts=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::Etc::preferencesparts=$apt_dir/preferences.d"
  -o "Dir::State=$apt_dir"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)

# Candidate revisions: the installed binaries' source version first, then
# every revision of the upstream version, newest first.
candidates() {
  local pkg=$1 installed versions upstream=${upstream_of[$1]:-1.22.0}
  installed=$(dpkg-query -W -f='${source:Version}' "${binary_of[$pkg]}" 2>/dev/null || true)
  versions=$(apt-cache "${apt_opts[@]}" showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | awk -v u="$upstream-" 'index($0, u) == 1' | sort -u -V -r)
  if [ -n "$installed" ] && grep -qxF "$installed" <<<"$versions"; then echo "$installed"; fi
  grep -vxF "${installed:-none}" <<<"$versions" || true
}

# Downloads one revision into the cache; fails when the archive lacks it.
fetch() {
  local pkg=$1 ver=$2 dir=$cache/sources/${1}_$2
  [ -f "$dir/.complete" ] && compgen -G "$dir/*.dsc" >/dev/null && return 0
  rm -rf "$dir"; mkdir -p "$dir"
  if (cd "$dir" && apt-get "${apt_opts[@]}" source --download-only -qq "$pkg=$ver" >/dev/null 2>&1) && compgen -G "$dir/*.dsc" >/dev/null; then
    touch "$dir/.complete"; return 0
  fi
  rm -rf "$dir"; return 1
}

# The series: patches plus new source files, per package.
series_hash=$( (cd "$here" && find series build-prefix.sh -type f | LC_ALL=C sort | xargs sha256sum) | sha256sum | cut -c1-16)

revisions=()
if [ ! -f "$apt_dir/lists/.updated" ] || [ -n "$(find "$apt_dir/lists/.updated" -mmin +1440)" ]; then
  apt-get "${apt_opts[@]}" update -qq >/dev/null 2>&1 || echo "build-prefix: apt-get update of the private lists failed" >&2
  touch "$apt_dir/lists/.updated"
fi
for pkg in "${packages[@]}"; do
  chosen=""
  for ver in $(candidates "$pkg"); do
    if fetch "$pkg" "$ver"; then chosen=$ver; break; fi
    echo "build-prefix: $pkg $ver cannot be fetched, trying an older revision" >&2
  done
  if [ -z "$chosen" ]; then
    echo "build-prefix: no ${upstream_of[$pkg]:-1.22.0} source of $pkg could be fetched" >&2
    exit 3
  fi
  revisions+=("$pkg=$chosen")
done
echo "build-prefix: sources ${revisions[*]}"
key=$(printf '%s\n' "${revisions[@]}" "$series_hash" | sha256sum | cut -c1-16)
prefix=$cache/prefix-$key

if [ ! -f "$prefix/.complete" ]; then
  work=$cache/work-$key
  rm -rf "$work" "$prefix"; mkdir -p "$work"
  export PKG_CONFIG_PATH=$prefix/lib/x86_64-linux-gnu/pkgconfig:$prefix/lib/pkgconfig
  for rev in "${revisions[@]}"; do
    pkg=${rev%%=*}; ver=${rev#*=}
    src=$cache/sources/${pkg}_$ver
    tree=$work/$pkg
    dpkg-source --no-check -x "$src"/*.dsc "$tree" >/dev/null
    # The headers whose structures the series touches, kept unpatched for the
    # layout checks of the tests.
    unpatched=$prefix/share/mivo-gst/unpatched
    case "$pkg" in
      gstreamer1.0) mkdir -p "$unpatched/gst/base" && cp "$tree/libs/gst/base/gstbasesink.h" "$tree/libs/gst/base/gstbasesrc.h" "$unpatched/gst/base/" ;;
      gst-plugins-base1.0) mkdir -p "$unpatched/gst/video" "$unpatched/gst/app" && cp "$tree/gst-libs/gst/video/gstvideodecoder.h" "$unpatched/gst/video/" && cp "$tree/gst-libs/gst/app/gstappsrc.h" "$unpatched/gst/app/" ;;
    esac
    # Our additions: new files are copied, hook patches must apply cleanly.
    if [ -d "$here/series/$pkg/files" ]; then cp -r "$here/series/$pkg/files/." "$tree/"; fi
    for p in "$here/series/$pkg/"*.patch; do
      [ -f "$p" ] || continue
      if ! patch -d "$tree" -p1 --no-backup-if-mismatch -s < "$p"; then
        echo "build-prefix: $(basename "$p") does not apply to $pkg $ver; rejects:" >&2
        find "$tree" -name '*.rej' -exec cat {} + >&2
        exit 4
      fi
    done
    # GLib: only libglib-2.0.so.0 enters the prefix, ahead of Debian's.
    if [ "$pkg" = glib2.0 ]; then
      if ! meson setup --prefix="$prefix" --libdir=lib/x86_64-linux-gnu --buildtype=debugoptimized \
          -Dglib_debug=disabled -Dtests=false -Dinstalled_tests=false -Dman=false -Dgtk_doc=false \
          -Dnls=disabled -Dselinux=disabled -Dlibmount=disabled -Dlibelf=disabled -Dsysprof=disabled \
          -Ddtrace=false -Dsystemtap=false "$tree/_build" "$tree" > "$work/$pkg-configure.log" 2>&1; then
        echo "build-prefix: configuring $pkg failed, see $work/$pkg-configure.log" >&2
        tail -20 "$work/$pkg-configure.log" >&2; exit 5
      fi
      lib=$(ninja -C "$tree/_build" -t targets all | sed -n 's/^\(glib\/libglib-2\.0\.so\.[0-9.]*\): .*/\1/p' | head -1)
      if [ -z "$lib" ] || ! ninja -C "$tree/_build" -j "$jobs" "$lib" > "$work/$pkg-build.log" 2>&1; then
        echo "build-prefix: building $pkg failed, see $work/$pkg-build.log" >&2
        grep -E 'error|Error' "$work/$pkg-build.log" | head -30 >&2; exit 6
      fi
      mkdir -p "$prefix/lib/x86_64-linux-gnu"
      cp -L "$tree/_build/$lib" "$prefix/lib/x86_64-linux-gnu/libglib-2.0.so.0"
      continue
    fi
    common=(--prefix="$prefix" --libdir=lib/x86_64-linux-gnu --buildtype=debugoptimized
            -Dauto_features=disabled -Dexamples=disabled -Dtests=disabled -Ddoc=disabled
            -Dnls=disabled -Dpackage-origin=mivo)
    case "$pkg" in
      gstreamer1.0) opts=(-Dtools=enabled -Dcheck=enabled -Dbenchmarks=disabled -Dcoretracers=enabled -Dintrospection=disabled) ;;
      gst-plugins-base1.0) opts=(-Dapp=enabled -Dplayback=enabled -Dvideotestsrc=enabled -Dtools=disabled -Dintrospection=disabled) ;;
      gst-plugins-good1.0) opts=(-Disomp4=enabled ${MIVO_GST_ISOMP4_ASAN:+-Db_sanitize=address}) ;;
      # dash and smoothstreaming derive from our GstAdaptiveDemuxClass, which
      # grew: Debian's builds of them would no longer register.
      gst-plugins-bad1.0) opts=(-Dmpegtsdemux=enabled -Dhls=enabled -Dhls-crypto=openssl -Ddash=enabled -Dsmoothstreaming=enabled -Dintrospection=disabled) ;;
    esac
    if ! meson setup "${common[@]}" "${opts[@]}" "$tree/_build" "$tree" > "$work/$pkg-configure.log" 2>&1; then
      echo "build-prefix: configuring $pkg failed, see $work/$pkg-configure.log" >&2
      tail -20 "$work/$pkg-configure.log" >&2; exit 5
    fi
    if ! ninja -C "$tree/_build" -j "$jobs" install > "$work/$pkg-build.log" 2>&1; then
      echo "build-prefix: building $pkg failed, see $work/$pkg-build.log" >&2
      grep -E 'error|Error' "$work/$pkg-build.log" | head -30 >&2; exit 6
    fi
  done
  printf '%s\n' "${revisions[@]}" > "$prefix/REVISIONS"
  touch "$prefix/.complete"
  [ -n "${MIVO_GST_KEEP_WORK:-}" ] || rm -rf "$work"
fi

mkdir -p "$(dirname "$link")"
ln -sfn "$prefix" "$link"
echo "build-prefix: prefix $prefix"
