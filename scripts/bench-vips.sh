#!/usr/bin/env bash
# Times bxpic against libvips' `vips` command end to end: a tiled TIFF file
# in, the whole picture turned 30 degrees (bilinear) into a tiled TIFF file
# out, each run a whole process, the two commands' runs alternating, medians
# of wall time and peak RSS (/usr/bin/time). Prints a Markdown table with the
# targets of each row marked met or not met.
#
# usage: scripts/bench-vips.sh [--runs N] [--cores N] [--huge] [--quick]
#                              [--dir DIR] [--keep] [--bxpic PATH]
#                              [--bxpic-args 'ARGS']
#
#   --runs N        timed runs of each command per row (default 3)
#   --cores N       threads of the all-cores rows (default the machine's
#                   cores, at most 15)
#   --huge          also one run each on a 100000 x 100000 Gray8 picture
#                   (10 GB of input, about 10 GB more of output; several
#                   minutes per command)
#   --quick         pictures a tenth as wide and high, to try the script
#   --dir DIR       scratch folder; the inputs made there are kept and used
#                   again by the next run with the same DIR (default a new
#                   folder under TMPDIR or /tmp, removed at the end)
#   --keep          keep the default scratch folder
#   --bxpic PATH    the bxpic to time (default build/release/tools/bxpic/bxpic)
#   --bxpic-args A  more options for every bxpic run (e.g. '--memory 256M')
#
# The inputs come from scripts/bench-vips-picture.py (Debian's python3 with
# numpy) with a fixed seed: a 20000 x 20000 Gray8 and a 12000 x 9000 Rgb8
# picture, uncompressed, in 256 x 256 tiles. Each row is one picture, one
# output compression (none or deflate) and one thread count (1 or --cores):
#
#   vips:  VIPS_CONCURRENCY=T vips rotate IN 'OUT[tile,...,compression=C]' 30
#            --interpolate bilinear
#   bxpic: bxpic transform IN OUT --angle -30 --size WxH --interp bilinear
#            --threads T [--compression C] [--tile 256x256]
#
# vips' angle turns clockwise on the screen (it is anticlockwise with y up),
# bxpic's anticlockwise, so bxpic gets -30: both then write the same picture
# (within a fraction of a pixel of placement), of the size vips gives, read
# from vips' first output. Both write 256 x 256 tiles, deflate with
# horizontal prediction at zlib's default level. bxpic's --compression and
# --tile are used when its --help lists them; without --compression bxpic
# writes its one kind of output (deflate), and the wall target of the rows
# that ask for none is then not judged. bxpic runs with its default memory
# budget unless --bxpic-args says otherwise.
#
# Per picture, each command first runs once untimed (which also warms the
# page cache); then the timed runs go bxpic, vips, bxpic, vips, ... with
# `sync` before each, and each output is removed after its run. The huge
# picture gets one run of each, vips first (its output gives the size),
# all cores, deflate; around bxpic's run, N runs before and N after of the
# 20000 x 20000 Gray8 picture the same way, so that the time per pixel of the
# two meets the same load of the machine.
#
# After the table, the size of each row's output file, bxpic's and vips'
# (the last run's).
#
# Targets: bxpic's wall time at most 0.5 of vips' on every row; its peak RSS
# at most vips' + 32 MB; its time per output pixel on the huge picture within
# 1.3 times that of the 20000 x 20000 one (deflate, all cores; the runs
# around the huge one).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bxpic=$root/build/release/tools/bxpic/bxpic
runs=3
cores=$(nproc)
[ "$cores" -gt 15 ] && cores=15
huge=0 quick=0 keep=0 dir="" extra=""

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
fail() { echo "bench-vips.sh: $*" >&2; exit 2; }
number() { [[ $2 =~ ^[0-9]+$ ]] && [ "$2" -ge "$3" ] && [ "$2" -le "$4" ] || fail "$1 wants a whole number from $3 to $4, not '$2'"; }

while [ $# -gt 0 ]; do
  case $1 in
    --runs) [ $# -ge 2 ] || fail "--runs needs a value"; number --runs "$2" 1 99; runs=$2; shift 2 ;;
    --cores) [ $# -ge 2 ] || fail "--cores needs a value"; number --cores "$2" 1 256; cores=$2; shift 2 ;;
    --huge) huge=1; shift ;;
    --quick) quick=1; shift ;;
    --dir) [ $# -ge 2 ] || fail "--dir needs a folder"; dir=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --bxpic) [ $# -ge 2 ] || fail "--bxpic needs a path"; bxpic=$2; shift 2 ;;
    --bxpic-args) [ $# -ge 2 ] || fail "--bxpic-args needs a value"; extra=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) fail "unknown argument '$1' (see --help)" ;;
  esac
done
[ -x "$bxpic" ] || fail "no bxpic at $bxpic (build it, or give --bxpic PATH)"

command -v vips >/dev/null && [ -x /usr/bin/time ] && /usr/bin/python3 -c 'import numpy' 2>/dev/null ||
  bash "$root/scripts/ensure-packages.sh" libvips-tools time python3-numpy

# What this bxpic can be asked for.
help=$("$bxpic" transform --help 2>&1 || true)
lists() { grep -q -- "$1" <<<"$help"; }
has_compression=0 has_tile=0 has_memory=0
lists '--compression' && has_compression=1
lists '--tile' && has_tile=1
lists '--memory' && has_memory=1
read -r -a extra_args <<<"$extra"

if [ -n "$dir" ]; then
  mkdir -p "$dir"
  scratch=$(cd "$dir" && pwd)
  owned=0
else
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/bench-vips.XXXXXX")
  owned=1
fi
out=$scratch/out.tif
cleanup() {
  rm -f "$out" "$scratch"/time.txt "$scratch"/run.log "$scratch"/*.part
  if [ "$owned" = 1 ] && [ "$keep" = 0 ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "$*" >&2; }
tile=256

# make NAME WIDTH HEIGHT CHANNELS: the input picture, made once per folder.
make_input() {
  local file=$scratch/$1-$2x$3-seed27.tif
  if [ ! -f "$file" ]; then
    say "making $file"
    /usr/bin/python3 "$root/scripts/bench-vips-picture.py" "$file.part" "$2" "$3" "$4" --seed 27 --tile $tile
    mv "$file.part" "$file"
  fi
  input=$file
}

# One run of a command as a whole process: sets wall (s), rss (KB) and ok.
measure() {
  rm -f "$out"
  sync
  if /usr/bin/time -f '%e %M' -o "$scratch/time.txt" "$@" >"$scratch/run.log" 2>&1; then
    ok=1
  else
    ok=0
    say "  failed: $* :: $(tail -n 3 "$scratch/run.log" | tr '\n' ' ')"
  fi
  read -r wall rss < <(tail -n 1 "$scratch/time.txt")
}

vips_cmd() { # THREADS COMPRESSION [bigtiff]
  local spec="tile,tile-width=$tile,tile-height=$tile,compression=$2${3:+,bigtiff}"
  cmd=(env VIPS_CONCURRENCY="$1" vips rotate "$input" "$out[$spec]" 30 --interpolate bilinear)
}
bxpic_cmd() { # THREADS COMPRESSION
  cmd=("$bxpic" transform "$input" "$out" --angle -30 --size "${W}x${H}" --interp bilinear --threads "$1")
  [ "$has_compression" = 1 ] && cmd+=(--compression "$2")
  [ "$has_tile" = 1 ] && cmd+=(--tile "${tile}x${tile}")
  cmd+=("${extra_args[@]}")
}

load() { cut -d ' ' -f 1 /proc/loadavg; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One line per row: label|bxpic wall|vips wall|bxpic KB|vips KB|output pixels|
# wall judged (0: bxpic could not write what vips did)|bxpic failed|vips failed|
# bxpic's output bytes|vips' output bytes
rows=()
bytes_of() { stat -c %s "$out" 2>/dev/null || echo 0; }
# row LABEL THREADS COMPRESSION COUNT: COUNT alternating timed runs of both commands.
row() {
  local label=$1 threads=$2 comp=$3 count=$4 i bw=() bk=() vw=() vk=() bfail=0 vfail=0 bb=0 vb=0
  for ((i = 1; i <= count; i++)); do
    bxpic_cmd "$threads" "$comp"; measure "${cmd[@]}"; [ "$ok" = 1 ] || bfail=1; bw+=("$wall"); bk+=("$rss"); bb=$(bytes_of)
    vips_cmd "$threads" "$comp"; measure "${cmd[@]}"; [ "$ok" = 1 ] || vfail=1; vw+=("$wall"); vk+=("$rss"); vb=$(bytes_of)
    say "  $label, run $i: bxpic ${bw[-1]} s ${bk[-1]} KB $bb bytes, vips ${vw[-1]} s ${vk[-1]} KB $vb bytes; load $(load)"
  done
  local judge=1
  [ "$comp" != deflate ] && [ "$has_compression" = 0 ] && judge=0
  rows+=("$label|$(median "${bw[@]}")|$(median "${vw[@]}")|$(median "${bk[@]}")|$(median "${vk[@]}")|$((W * H))|$judge|$bfail|$vfail|$bb|$vb")
}

# picture NAME KIND WIDTH HEIGHT CHANNELS: every row of one picture.
picture() {
  make_input "$1" "$3" "$4" "$5"
  say "$2 $3x$4: size and warm-up runs"
  vips_cmd "$cores" none; measure "${cmd[@]}"
  [ "$ok" = 1 ] || fail "vips failed on $input"
  W=$(vipsheader -f width "$out") H=$(vipsheader -f height "$out")
  local mean_vips mean_bxpic
  mean_vips=$(vips avg "$out")
  bxpic_cmd "$cores" deflate; measure "${cmd[@]}"
  if [ "$ok" = 1 ]; then
    # A gross check that both wrote the same picture: the sizes, and the
    # means within 2 % (the placements differ by a fraction of a pixel).
    [ "$(vipsheader -f width "$out")x$(vipsheader -f height "$out")" = "${W}x${H}" ] ||
      fail "bxpic's output is not ${W}x${H}"
    mean_bxpic=$(vips avg "$out")
    say "  mean of the output: bxpic $mean_bxpic, vips $mean_vips"
    awk -v a="$mean_bxpic" -v b="$mean_vips" 'BEGIN {d = a - b; exit !(d * d <= (0.02 * b) ^ 2)}' ||
      fail "bxpic's output is not the picture vips wrote (means $mean_bxpic and $mean_vips)"
  fi
  sizes+=("$2 $3 x $4 to $W x $H")
  [ "$1" = gray ] && ref_input=$input ref_W=$W ref_H=$H
  local comp threads
  for threads in 1 "$cores"; do
    for comp in none deflate; do
      row "$2 $3x$4, $comp, $threads thread$([ "$threads" = 1 ] || echo s)" "$threads" "$comp" "$runs"
    done
  done
}

if [ "$quick" = 1 ]; then g=2000 rw=1200 rh=900 hg=10000; else g=20000 rw=12000 rh=9000 hg=100000; fi
if [ "$huge" = 1 ]; then
  # The input, and deflate output at about half the raw size of the turned picture.
  need=$(( hg * hg + hg * hg * 35 / 20 / 2 ))
  free=$(( $(df -Pk "$scratch" | awk 'NR == 2 {print $4}') * 1024 ))
  [ -f "$scratch/gray-${hg}x${hg}-seed27.tif" ] && need=$(( need - hg * hg ))
  [ "$free" -ge "$need" ] || fail "--huge needs about $(( need >> 30 )) GiB free in $scratch, it has $(( free >> 30 ))"
fi

sizes=()
started=$(date -u '+%Y-%m-%d %H:%M UTC')
say "scratch: $scratch; load: $(uptime)"
picture gray Gray8 "$g" "$g" 1
picture rgb Rgb8 "$rw" "$rh" 3
if [ "$huge" = 1 ]; then
  make_input gray "$hg" "$hg" 1
  say "Gray8 ${hg}x${hg}: one run each"
  vips_cmd "$cores" deflate bigtiff; measure "${cmd[@]}"
  [ "$ok" = 1 ] || fail "vips failed on $input"
  W=$(vipsheader -f width "$out") H=$(vipsheader -f height "$out")
  sizes+=("Gray8 $hg x $hg to $W x $H")
  vips_wall=$wall vips_rss=$rss vips_bytes=$(bytes_of)
  say "  vips $vips_wall s $vips_rss KB; load $(load)"
  near=()   # bxpic's walls on the 20000 x 20000 picture around the huge run
  around() {
    local in=$input w=$W h=$H i
    input=$ref_input W=$ref_W H=$ref_H
    for ((i = 1; i <= runs; i++)); do
      bxpic_cmd "$cores" deflate; measure "${cmd[@]}"
      [ "$ok" = 1 ] && near+=("$wall")
    done
    input=$in W=$w H=$h
  }
  around
  bxpic_cmd "$cores" deflate; measure "${cmd[@]}"
  [ "$ok" = 0 ] || [ "$(vipsheader -f width "$out")x$(vipsheader -f height "$out")" = "${W}x${H}" ] ||
    fail "bxpic's output is not ${W}x${H}"
  huge_ok=$ok huge_wall=$wall huge_rss=$rss huge_bytes=$(bytes_of)
  say "  bxpic $wall s $rss KB; load $(load)"
  around
  say "  bxpic on ${g}x${g} around it: ${near[*]} s"
  rows+=("Gray8 ${hg}x${hg}, deflate, $cores threads|$huge_wall|$vips_wall|$huge_rss|$vips_rss|$((W * H))|1|$((1 - huge_ok))|0|$huge_bytes|$vips_bytes")
fi

# The table.
mb() { awk -v k="$1" 'BEGIN {printf "%.0f", k * 1024 / 1e6}'; }
echo
echo "bxpic: $bxpic ($( [ "$has_compression" = 1 ] && echo "--compression" || echo "no --compression: deflate only"),"\
  "$( [ "$has_tile" = 1 ] && echo "--tile" || echo "no --tile"),"\
  "$( [ "$has_memory" = 1 ] && echo "--memory: default budget${extra:+ unless $extra}" || echo "no --memory"))${extra:+; extra: $extra}"
echo "vips: $(vips --version); $runs runs each, medians; started $started, load: $(uptime | sed 's/.*load average: //')"
printf 'pictures: %s\n' "${sizes[@]}"
echo
echo "| row | bxpic wall | vips wall | ratio | bxpic RSS | vips RSS | difference | targets |"
echo "|---|---|---|---|---|---|---|---|"
all=1
ppx() { awk -v t="$1" -v p="$2" 'BEGIN {printf "%.3f", t / p * 1e9}'; }
ref="" big=""   # bxpic's and vips' ns per output pixel on the two rows that the growth compares
for r in "${rows[@]}"; do
  IFS='|' read -r label bw vw bk vk px judge bfail vfail bb vb <<<"$r"
  ratio=$(awk -v a="$bw" -v b="$vw" 'BEGIN {printf "%.2f", a / b}')
  diff=$(printf '%+d MB' $(( $(mb "$bk") - $(mb "$vk") )))
  bwall=$(printf '%.2f s' "$bw") vwall=$(printf '%.2f s' "$vw") brss="$(mb "$bk") MB" vrss="$(mb "$vk") MB"
  if [ "$bfail" = 1 ] || [ "$vfail" = 1 ]; then
    [ "$bfail" = 1 ] && bwall=failed brss=failed
    [ "$vfail" = 1 ] && vwall=failed vrss=failed
    ratio=- diff=-
    verdict="not met ($([ "$bfail" = 1 ] && echo bxpic || echo vips) failed)"; all=0
  else
    if [ "$judge" = 0 ]; then
      wall_v="wall not judged (bxpic wrote deflate)"
    elif awk -v r="$ratio" 'BEGIN {exit !(r <= 0.5)}'; then wall_v="wall met"
    else wall_v="wall not met"; all=0
    fi
    if [ "${diff% MB}" -le 32 ]; then rss_v="RSS met"; else rss_v="RSS not met"; all=0; fi
    verdict="$wall_v, $rss_v"
  fi
  echo "| $label | $bwall | $vwall | $ratio | $brss | $vrss | $diff | $verdict |"
  case $label in
    "Gray8 ${g}x${g}, deflate, $cores threads") ref="$(ppx "$bw" "$px") $(ppx "$vw" "$px")" ;;
    "Gray8 ${hg}x${hg},"*) big="$([ "$bfail" = 1 ] && echo - || ppx "$bw" "$px") $(ppx "$vw" "$px")" ;;
  esac
done
echo
echo "Output files (the last run of each row), bxpic and vips:"
for r in "${rows[@]}"; do
  IFS='|' read -r label bw vw bk vk px judge bfail vfail bb vb <<<"$r"
  echo "- $label: $bb and $vb bytes"
done
echo
echo "Targets: bxpic's wall at most 0.5 of vips' and its peak RSS at most vips' + 32 MB on every row."
if [ "$huge" = 1 ]; then
  read -r ref_b ref_v <<<"$ref"
  [ ${#near[@]} -gt 0 ] && ref_b=$(ppx "$(median "${near[@]}")" $((ref_W * ref_H)))
  read -r big_b big_v <<<"$big"
  vips_growth=$(awk -v a="$big_v" -v b="$ref_v" 'BEGIN {printf "%.2f", a / b}')
  line="Time per output pixel, ${hg}x${hg} against ${g}x${g} (deflate, $cores threads; bxpic's ${g}x${g} runs around the huge one), at most 1.3:"
  if [ "$big_b" != - ]; then
    growth=$(awk -v a="$big_b" -v b="$ref_b" 'BEGIN {printf "%.2f", a / b}')
    met=$(awk -v g="$growth" 'BEGIN {print (g <= 1.3) ? "met" : "not met"}')
    [ "$met" = met ] || all=0
    echo "$line bxpic $big_b / $ref_b ns = $growth: $met (vips $big_v / $ref_v ns = $vips_growth)"
  else
    echo "$line not met: bxpic failed (vips $big_v / $ref_v ns = $vips_growth)"; all=0
  fi
else
  echo "Time per output pixel of the ${hg}x${hg} picture: not measured (needs --huge)"
fi
echo "All targets: $([ "$all" = 1 ] && echo met || echo "not met")"
