#!/bin/sh
# make_metadata_fixtures.sh <out dir>: the metadata engine fixtures.
#   cover.jpg    300x300 JPEG
#   song.m4a     5 s AAC with cover.jpg attached, title T, artist A, date 2019-07-21
#   song.mp3     3 s MP3 with title and year 2019
#   song.flac    3 s FLAC with title
#   clip.mkv     3 s 160x120 H.264 with Vorbis audio
#   random.bin   64 KiB of random bytes
#   bench/f00..f19  2 s files (M4A, MP3 and MP4 in turn) for the benchmark
set -eu
out=$1
mkdir -p "$out/bench"
enc() { ffmpeg -nostdin -loglevel error -y "$@"; }
enc -f lavfi -i testsrc=size=300x300 -frames:v 1 "$out/cover.tmp.jpg"
mv "$out/cover.tmp.jpg" "$out/cover.jpg"
enc -f lavfi -i sine=duration=5 -i "$out/cover.jpg" -map 0 -map 1 -c:a aac -c:v copy -disposition:v attached_pic \
  -metadata title=T -metadata artist=A -metadata date=2019-07-21 "$out/song.tmp.m4a"
mv "$out/song.tmp.m4a" "$out/song.m4a"
enc -f lavfi -i sine=duration=3 -c:a libmp3lame -metadata title=M -metadata date=2019 "$out/song.tmp.mp3"
mv "$out/song.tmp.mp3" "$out/song.mp3"
enc -f lavfi -i sine=duration=3 -c:a flac -metadata title=F "$out/song.tmp.flac"
mv "$out/song.tmp.flac" "$out/song.flac"
enc -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 3 -c:v libx264 -g 25 -pix_fmt yuv420p \
  -c:a libvorbis "$out/clip.tmp.mkv"
mv "$out/clip.tmp.mkv" "$out/clip.mkv"
head -c 65536 /dev/urandom > "$out/random.tmp.bin"
mv "$out/random.tmp.bin" "$out/random.bin"
i=0
while [ $i -lt 20 ]; do
  n=$(printf '%02d' $i)
  case $((i % 3)) in
    0) enc -f lavfi -i sine=frequency=$((300 + i * 10)):duration=2 -c:a aac -metadata title="t$n" \
         "$out/bench/f$n.m4a" ;;
    1) enc -f lavfi -i sine=frequency=$((300 + i * 10)):duration=2 -c:a libmp3lame -metadata title="t$n" \
         "$out/bench/f$n.mp3" ;;
    2) enc -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 2 -c:v libx264 -g 25 -pix_fmt yuv420p \
         -c:a aac "$out/bench/f$n.mp4" ;;
  esac
  i=$((i + 1))
done
touch "$out/stamp"
