#!/bin/sh
# make_codec_fixtures.sh <out dir>: the codec element fixtures.
#   sliced_1080p.mp4  10 s 1920x1080 H.264, 4 slices per picture, B-frames
#   hevc.mp4          2 s 640x360 HEVC
#   hevc_1080p.mp4    3 s 1920x1080 HEVC (benchmark)
#   small.mp4         2 s 320x240 H.264 with B-frames
#   size_change.h264  H.264 byte stream, 1 s at 320x240 then 1 s at 640x480
set -eu
out=$1
mkdir -p "$out"
enc() { ffmpeg -nostdin -loglevel error -y "$@"; }
enc -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 -c:v libx264 -preset veryfast -bf 2 \
  -x264-params slices=4 -b:v 4M -pix_fmt yuv420p "$out/sliced_1080p.tmp.mp4"
mv "$out/sliced_1080p.tmp.mp4" "$out/sliced_1080p.mp4"
enc -f lavfi -i testsrc2=size=640x360:rate=30 -t 2 -c:v libx265 -preset ultrafast -x265-params log-level=error \
  -pix_fmt yuv420p "$out/hevc.tmp.mp4"
mv "$out/hevc.tmp.mp4" "$out/hevc.mp4"
enc -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 3 -c:v libx265 -preset ultrafast \
  -x265-params log-level=error -pix_fmt yuv420p "$out/hevc_1080p.tmp.mp4"
mv "$out/hevc_1080p.tmp.mp4" "$out/hevc_1080p.mp4"
enc -f lavfi -i testsrc2=size=320x240:rate=30 -t 2 -c:v libx264 -bf 2 -pix_fmt yuv420p "$out/small.tmp.mp4"
mv "$out/small.tmp.mp4" "$out/small.mp4"
enc -f lavfi -i testsrc2=size=320x240:rate=30 -t 1 -c:v libx264 -bf 0 -pix_fmt yuv420p -f h264 "$out/a.h264"
enc -f lavfi -i testsrc2=size=640x480:rate=30 -t 1 -c:v libx264 -bf 0 -pix_fmt yuv420p -f h264 "$out/b.h264"
cat "$out/a.h264" "$out/b.h264" > "$out/size_change.tmp.h264"
rm -f "$out/a.h264" "$out/b.h264"
mv "$out/size_change.tmp.h264" "$out/size_change.h264"
