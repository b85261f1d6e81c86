#!/bin/bash
# The ffmpeg command that comes closest to the native export benchmark's frame of
# ../shared/bench/typical-scene.json, as far as ffmpeg's filters go: the colour background, the
# video warped onto its quad with `perspective`, the image with its shadow blurred by `gblur`,
# and the full-frame video over everything at 60 % opacity; 10 s at 1920 × 1080, 30 fps, with the
# encoder, preset and bit rate of the native export. As the native export does, it decodes the
# still once and prepares the image and its shadow once, decodes the video once for each of its
# two uses, and warps only each quad's bounding box.
#   ffmpeg-equivalent.sh MEDIA_ROOT h264|hevc|prores OUTPUT_WITHOUT_EXTENSION [NATIVE_EXPORT]
# It prints ffmpeg's own timing of the work (-benchmark: wall time and user + system CPU, without
# the process's start-up, as native_export_bench times the export); with NATIVE_EXPORT, the file
# native_export_bench --keep wrote for that codec, it also prints the PSNR between the two.
set -eu
media=${1:?media root}
codec=${2:?codec}
out=${3:?output}
native=${4:-}
format=yuv420p
case $codec in
  h264) encoder=(-c:v libx264 -preset veryfast -profile:v high -b:v 10575360); ext=mp4 ;;
  hevc) encoder=(-c:v libx265 -preset veryfast -x265-params log-level=error -b:v 6873984 -tag:v hvc1); ext=mp4 ;;
  prores) encoder=(-c:v prores_ks -profile:v standard); ext=mov; format=yuv422p10le ;;
  *) echo "unknown codec $codec" >&2; exit 1 ;;
esac
video=$media/library/00000000000000000000000000000002.mp4
image=$media/library/00000000000000000000000000000001.png
# The video's quad, top-left (96, 86), top-right (922, 130), bottom-right (883, 670), bottom-left
# (134, 626), in its bounding box from (95, 85) with a transparent border of one pixel, so that the
# edges the perspective filter smears outward stay transparent. `perspective` takes its corners as
# top-left, top-right, bottom-left, bottom-right.
warp="scale=826:584,format=rgba,pad=828:586:1:1:color=black@0,perspective=sense=destination"
warp="$warp:x0=1:y0=1:x1=827:y1=45:x2=39:y2=541:x3=788:y3=585"
# The image's quad is the rectangle (998, 65)–(1824, 540); its shadow lies 10 px lower right,
# blurred with sigma 10 in a border of 32 px.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! ffmpeg -hide_banner -nostats -benchmark -y \
  -f lavfi -i "color=c=0x102028:s=1920x1080:r=30:d=10" \
  -i "$video" -i "$image" -i "$video" \
  -filter_complex "
[1:v]$warp[v2];
[2:v]scale=826:475,format=rgba,split[still][sh];
[sh]colorchannelmixer=rr=0:gg=0:bb=0:aa=0.8,pad=iw+64:ih+64:32:32:color=black@0,gblur=sigma=10,loop=loop=-1:size=1,setpts=N/30/TB[shadow];
[still]loop=loop=-1:size=1,setpts=N/30/TB[img];
[3:v]scale=1920:1080,format=rgba,colorchannelmixer=aa=0.6[v8];
[0:v][v2]overlay=95:85[a];[a][shadow]overlay=976:43:shortest=1[b];[b][img]overlay=998:65:shortest=1[c];[c][v8]overlay=0:0,format=$format[out]" \
  -map "[out]" -t 10 -an "${encoder[@]}" -pix_fmt "$format" "$out.$ext" 2>"$log"; then
  cat "$log" >&2
  exit 1
fi
grep '^bench:' "$log"
if [ -n "$native" ]; then
  ffmpeg -v info -nostats -i "$out.$ext" -i "$native" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 | grep -o 'PSNR.*' || true
fi
