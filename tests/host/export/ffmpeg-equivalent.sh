#!/bin/bash
# The ffmpeg command that comes closest to the native export benchmark's frame of
# ../shared/bench/typical-scene.json, as far as ffmpeg's filters go: the colour background, the
# video and the image warped onto their quads with `perspective` and overlaid, the image's shadow
# blurred with `gblur`, the full-frame video over everything at 60 % opacity; 10 s at 1920 × 1080,
# 30 fps, with the encoder, preset and bit rate of the native export.
#   ffmpeg-equivalent.sh MEDIA_ROOT h264|hevc|prores OUTPUT_WITHOUT_EXTENSION
set -eu
media=${1:?media root}
codec=${2:?codec}
out=${3:?output}
format=yuv420p
case $codec in
  h264) encoder=(-c:v libx264 -preset veryfast -profile:v high -b:v 10575360); ext=mp4 ;;
  hevc) encoder=(-c:v libx265 -preset veryfast -x265-params log-level=error -b:v 6873984 -tag:v hvc1); ext=mp4 ;;
  prores) encoder=(-c:v prores_ks -profile:v standard); ext=mov; format=yuv422p10le ;;
  *) echo "unknown codec $codec" >&2; exit 1 ;;
esac
video=$media/library/00000000000000000000000000000002.mp4
image=$media/library/00000000000000000000000000000001.png
# Each warped input gets a transparent border of one pixel, so that the edges the perspective
# filter smears outward stay transparent; it is taken off again by overlaying at (-1, -1).
warp="format=rgba,pad=1922:1082:1:1:color=black@0,perspective=sense=destination"
exec ffmpeg -v error -y \
  -f lavfi -i "color=c=0x102028:s=1920x1080:r=30:d=10" \
  -i "$video" -loop 1 -framerate 30 -t 10 -i "$image" -i "$video" \
  -filter_complex "
[1:v]scale=1920:1080,$warp:x0=97:y0=87:x1=923:y1=131:x2=884:y2=671:x3=135:y3=627[v2];
[2:v]scale=1920:1080,$warp:x0=999:y0=66:x1=1825:y1=66:x2=1825:y2=541:x3=999:y3=541,split[img][sh];
[sh]colorchannelmixer=rr=0:gg=0:bb=0:aa=0.8,gblur=sigma=10[shadow];
[3:v]scale=1920:1080,$warp:x0=1:y0=1:x1=1921:y1=1:x2=1921:y2=1081:x3=1:y3=1081,colorchannelmixer=aa=0.6[v8];
[0:v][v2]overlay=-1:-1[a];[a][shadow]overlay=9:9[b];[b][img]overlay=-1:-1[c];[c][v8]overlay=-1:-1,format=$format[out]" \
  -map "[out]" -t 10 -an "${encoder[@]}" -pix_fmt "$format" "$out.$ext"
