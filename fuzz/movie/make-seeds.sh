#!/bin/sh
# Remakes the seeds of fuzz_movie: tiny MPEG-1 and MPEG-2 files of the kinds
# the layer's tests use (system stream with audio, program stream with open
# GOPs, elementary stream, one frame, audio only).
set -e
cd "$(dirname "$0")"
mkdir -p seeds
src="-f lavfi -i testsrc2=size=32x32:rate=25"
ff() { ffmpeg -nostdin -v error -y "$@"; }
ff $src -f lavfi -i sine=sample_rate=8000 -t 0.3 -c:v mpeg1video -c:a mp2 -f mpeg seeds/system.mpg
ff $src -t 0.6 -c:v mpeg2video -g 6 -bf 2 -flags -cgop -f vob seeds/program.mpg
ff $src -t 0.3 -c:v mpeg2video -f mpeg2video seeds/elementary.m2v
ff $src -frames:v 1 -c:v mpeg2video -f mpeg2video seeds/one.m2v
ff -f lavfi -i sine=sample_rate=8000 -t 0.2 -c:a mp2 -f mpeg seeds/audio.mpg
