#!/bin/sh
# make_codec_engine_fixtures.sh <out dir>: the codec engine fixtures.
#   clip.h264       2 s 1280x720 H.264 byte stream at 30 fps, B-frames
#   clip_1080p.h264 5 s 1920x1080 H.264 byte stream at 30 fps (benchmark)
#   tone.s16        2 s 44100 Hz stereo sine, raw s16le
#   t.flac          1 s 44100 Hz stereo FLAC
#   t.ogg           1 s 44100 Hz stereo Vorbis in Ogg
set -eu
out=$1
mkdir -p "$out"
enc() { ffmpeg -nostdin -loglevel error -y "$@"; }
enc -f lavfi -i testsrc2=size=1280x720:rate=30 -t 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  -bsf:v h264_mp4toannexb -f h264 "$out/clip.tmp.h264"
mv "$out/clip.tmp.h264" "$out/clip.h264"
enc -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 5 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  -bsf:v h264_mp4toannexb -f h264 "$out/clip_1080p.tmp.h264"
mv "$out/clip_1080p.tmp.h264" "$out/clip_1080p.h264"
enc -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -ac 2 -f s16le "$out/tone.tmp.s16"
mv "$out/tone.tmp.s16" "$out/tone.s16"
enc -f lavfi -i sine=frequency=660:sample_rate=44100 -t 1 -ac 2 -c:a flac "$out/t.tmp.flac"
mv "$out/t.tmp.flac" "$out/t.flac"
enc -f lavfi -i sine=frequency=550:sample_rate=44100 -t 1 -ac 2 -c:a libvorbis "$out/t.tmp.ogg"
mv "$out/t.tmp.ogg" "$out/t.ogg"
