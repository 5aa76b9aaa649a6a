#!/usr/bin/env bash
# Rebuilds workload.bin, the 68000 image that bench_core68k runs, from the sources here.
# No libgcc: its multiply and divide helpers are built for later CPUs, arith.c supplies them.
set -euo pipefail
cd "$(dirname "$0")"
cc=m68k-linux-gnu-gcc
flags=(-m68000 -O2 -ffreestanding -nostdlib -fno-pic -fno-builtin -fomit-frame-pointer)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for src in start.S workload.c arith.c; do
  $cc "${flags[@]}" -c "$src" -o "$work/${src%.*}.o"
done
$cc "${flags[@]}" -T workload.ld -Wl,--build-id=none -Wl,--no-warn-rwx-segments \
    -o "$work/workload.elf" "$work/start.o" "$work/workload.o" "$work/arith.o"
m68k-linux-gnu-objcopy -O binary --only-section=.vectors --only-section=.text --only-section=.data \
    "$work/workload.elf" workload.bin
echo "workload.bin: $(stat -c %s workload.bin) bytes"
