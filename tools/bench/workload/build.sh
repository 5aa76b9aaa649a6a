#!/usr/bin/env bash
# Rebuilds bench_workload.bin and bench_workload_subx.bin: the interpreter kit's bench
# workload (its workload.c and arith.c, unchanged) with the differential tests' start-up code,
# linked for the board's main-CPU memory map (sub Y's work RAM sits at the same place) and
# for sub X's.
set -euo pipefail
cd "$(dirname "$0")"
repo=../../..
kit=$repo/platform/core68k/bench/workload
cc=m68k-linux-gnu-gcc
flags=(-m68000 -O2 -ffreestanding -nostdlib -fno-pic -fno-builtin -fomit-frame-pointer)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
$cc "${flags[@]}" -c $repo/tests/fixtures/diff68k/crt0.S -o "$work/crt0.o"
$cc "${flags[@]}" -DWORKLOAD_HOST -c $kit/workload.c -o "$work/workload.o"
$cc "${flags[@]}" -c $kit/arith.c -o "$work/arith.o"
$cc "${flags[@]}" -c main.c -o "$work/main.o"
for variant in "link.ld bench_workload.bin" "link_subx.ld bench_workload_subx.bin"; do
    set -- $variant
    $cc "${flags[@]}" -T "$1" -Wl,--build-id=none -Wl,--no-warn-rwx-segments -o "$work/bench.elf" \
        "$work/crt0.o" "$work/main.o" "$work/workload.o" "$work/arith.o"
    m68k-linux-gnu-objcopy -O binary --only-section=.vectors --only-section=.text --only-section=.data \
        "$work/bench.elf" "$2"
    echo "$2: $(stat -c %s "$2") bytes"
done
