#!/bin/sh
# make_player_fixtures.sh <out dir>: the player engine fixtures.
#   c.mp4        10 s 320x240 H.264 at 25 fps (GOP 25) with AAC sine audio
#   c.srt        three cues after 5 s
#   c_1080p.mp4  30 s 1920x1080 H.264 at 30 fps, no audio (benchmark)
set -eu
out=$1
mkdir -p "$out"
enc() { ffmpeg -nostdin -loglevel error -y "$@"; }
enc -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 10 -c:v libx264 -g 25 -pix_fmt yuv420p \
  -c:a aac "$out/c.tmp.mp4"
mv "$out/c.tmp.mp4" "$out/c.mp4"
cat > "$out/c.tmp.srt" <<'SRT'
1
00:00:05,600 --> 00:00:06,200
first cue

2
00:00:06,800 --> 00:00:07,400
second cue

3
00:00:08,000 --> 00:00:08,600
third cue
SRT
mv "$out/c.tmp.srt" "$out/c.srt"
enc -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 30 -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p \
  "$out/c_1080p.tmp.mp4"
mv "$out/c_1080p.tmp.mp4" "$out/c_1080p.mp4"
