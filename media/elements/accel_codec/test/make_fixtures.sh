#!/bin/sh
# make_fixtures.sh <out dir>: fixtures of the hardware codec element tests.
#   hevc_hvc1.mp4   2 s 640x360 HEVC tagged hvc1
#   size_up.h264    H.264 byte stream, 1 s at 640x360 then 1 s at 1280x720
#   avc_1080p.mp4   3 s 1920x1080 H.264 (benchmark)
set -eu
out=$1
mkdir -p "$out"
enc() { ffmpeg -nostdin -loglevel error -y "$@"; }
enc -f lavfi -i testsrc2=size=640x360:rate=30 -t 2 -c:v libx265 -preset ultrafast -x265-params log-level=error \
  -tag:v hvc1 -pix_fmt yuv420p "$out/hevc_hvc1.tmp.mp4"
mv "$out/hevc_hvc1.tmp.mp4" "$out/hevc_hvc1.mp4"
enc -f lavfi -i testsrc2=size=640x360:rate=30 -t 1 -c:v libx264 -bf 0 -pix_fmt yuv420p -f h264 "$out/a.h264"
enc -f lavfi -i testsrc2=size=1280x720:rate=30 -t 1 -c:v libx264 -bf 0 -pix_fmt yuv420p -f h264 "$out/b.h264"
cat "$out/a.h264" "$out/b.h264" > "$out/size_up.tmp.h264"
rm -f "$out/a.h264" "$out/b.h264"
mv "$out/size_up.tmp.h264" "$out/size_up.h264"
enc -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 3 -c:v libx264 -preset veryfast -bf 2 -b:v 6M -pix_fmt yuv420p \
  "$out/avc_1080p.tmp.mp4"
mv "$out/avc_1080p.tmp.mp4" "$out/avc_1080p.mp4"
