#!/bin/sh
# Remakes the seeds of fuzz_avifile: tiny AVI files of the kinds the layer's
# tests use (raw top-down 24-bit, 8-bit with palette changes, 15-bit, MJPEG
# with PCM audio, MPEG-4 with B-frames, audio only), and one indexed by an
# OpenDML super index (ffmpeg writes those only past 1 GB), whose entries
# name one standard index several times.
set -e
cd "$(dirname "$0")"
mkdir -p seeds
src="-f lavfi -i testsrc2=size=16x16:rate=10"
ff() { ffmpeg -nostdin -v error -y "$@"; }
ff $src -frames:v 3 -c:v rawvideo -pix_fmt bgr24 seeds/bgr24.avi
ff $src -frames:v 3 -filter_complex "split[a][b];[a]palettegen=stats_mode=single:max_colors=16[p];[b][p]paletteuse=new=1" -c:v rawvideo -pix_fmt pal8 seeds/pal8.avi
ff $src -frames:v 3 -c:v rawvideo -pix_fmt rgb555le seeds/rgb555.avi
ff $src -f lavfi -i sine=sample_rate=8000 -frames:v 3 -c:v mjpeg -c:a pcm_s16le -shortest seeds/mjpeg_pcm.avi
ff $src -frames:v 8 -c:v mpeg4 -bf 2 -g 4 seeds/mpeg4.avi
ff -f lavfi -i sine=sample_rate=8000 -t 0.1 -c:a pcm_s16le seeds/audio.avi
python3 opendml_seed.py > seeds/opendml.avi
