#!/bin/sh
# inspect_check.sh GST_ENV TABLE: gst-inspect-1.0 through gst-env lists the
# plug-in's four factories with the component table, and none without it.
set -u
env_script=$1
table=$2
with=$(MIVO_HW_CODEC_COMPONENTS=$table "$env_script" gst-inspect-1.0 _accel_codec_elements 2>/dev/null) || {
  echo "gst-inspect failed with the table"; exit 1; }
for factory in omx_vna_video_decoder_avc omx_vna_video_decoder_hevc omx_vna_video_encoder_avc \
               omx_vna_video_encoder_hevc; do
  echo "$with" | grep -q "^  $factory: " || { echo "missing $factory"; exit 1; }
done
echo "$with" | grep -q "^  4 features:" || { echo "not exactly four features:"; echo "$with"; exit 1; }
rank=$(MIVO_HW_CODEC_COMPONENTS=$table "$env_script" gst-inspect-1.0 omx_vna_video_decoder_avc 2>/dev/null |
  grep "Rank")
echo "$rank" | grep -q "(258)" || { echo "rank: $rank"; exit 1; }
without=$(MIVO_HW_CODEC_COMPONENTS= "$env_script" gst-inspect-1.0 _accel_codec_elements 2>/dev/null) || {
  echo "gst-inspect failed without a component manager"; exit 1; }
echo "$without" | grep -q "^  0 features:" || { echo "features without a manager:"; echo "$without"; exit 1; }
exit 0
