#!/usr/bin/env bash
# Remakes the seed streams of fuzz_mpeg with Debian's ffmpeg and mpeg2enc:
# one small stream per syntax the decoder handles.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)/seeds
mkdir -p "$out"
src="testsrc=size=48x32:rate=25"
enc() { local name=$1; shift; ffmpeg -nostdin -v error -y -f lavfi -i "$src" "$@" "$out/$name"; }
enc mpeg1.m1v -frames:v 6 -c:v mpeg1video -g 4 -bf 2
enc system.mpg -frames:v 6 -c:v mpeg1video -g 4 -bf 2 -f mpeg
enc mpeg2.m2v -frames:v 6 -c:v mpeg2video -g 4 -bf 2
enc mpeg2_422.m2v -frames:v 6 -c:v mpeg2video -g 4 -bf 2 -pix_fmt yuv422p
enc interlaced.m2v -frames:v 6 -c:v mpeg2video -g 4 -bf 2 -flags +ildct+ilme -top 1
enc altscan.m2v -frames:v 6 -c:v mpeg2video -g 4 -bf 2 -alternate_scan 1 -intra_vlc 1 -non_linear_quant 1 -qmax 28
enc intra_dc10.m2v -frames:v 3 -c:v mpeg2video -g 1 -dc 10
enc odd.m2v -frames:v 4 -c:v mpeg2video -g 4 -bf 1 -s 40x24
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=64x64:rate=25" -frames:v 6 -vf setfield=tff \
    -f yuv4mpegpipe -pix_fmt yuv420p - | mpeg2enc -v 0 -f 3 -I 1 --dualprime-mpeg2 -R 0 -b 500 -o "$out/dualprime.m2v"
