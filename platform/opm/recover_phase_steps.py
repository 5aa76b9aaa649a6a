#!/usr/bin/env python3
"""Recovers the chip's phase-step table from a reference recording.

The table holds, for one octave of the top block, the phase step of each of the 12 x 64 key
code and fraction positions, in units of 32 steps. The recording `pitch_sweep.opm` sweeps the
key code and fraction of all eight channels, with DT1, MUL and DT2 on every operator, after a
single key-on with instant attack and no decay, so every operator sounds at a fixed level and
only the phase steps shape the output. Each channel is replayed note by note with the same
operator, connection, feedback and DAC arithmetic as the engine; at every note each table
entry the note uses for the first time takes every value near the tempered curve, and only
the choices that reproduce all of the note's samples survive. Choices that land in the same
state are merged. The values the eight channels allow for each entry must intersect to exactly
one, away from the edges of the search window, or the script stops and says which entry is
open: the table it prints is fully determined by the recording, with no fitting tolerance.

    recover_phase_steps.py [REFDATA_OPM_DIR]            print the table as C++ source
    recover_phase_steps.py [REFDATA_OPM_DIR] --check F  compare with the table in F

Python 3 standard library only. A run takes two to three minutes.
"""
import array
import itertools
import math
import os
import re
import struct
import sys

ENTRIES = 768
# The data sheet's tuning (A4 = 440 Hz at 3.579545 MHz, 64 clocks per sample, 2^20 steps per
# cycle), at C# of the top block, in units of 32: only the centre of the search window.
C_SHARP = 440.0 * 2 ** (-8 / 12) * 8.0 * 1048576.0 * 64.0 / 3579545.0 / 32.0
TEMPERED = [int(C_SHARP * 2 ** (i / ENTRIES)) for i in range(ENTRIES)]
BELOW, ABOVE = 5, 5  # search window around the tempered curve, in units


def load(path):
    data = open(path, 'rb').read()
    magic, version, samples, count = struct.unpack_from('<4I', data, 0)
    if magic != 0x524D504F or version != 1:
        raise SystemExit('%s: not an OPM reference recording' % path)
    writes = [struct.unpack_from('<IBB', data, 16 + 8 * i) for i in range(count)]
    out = array.array('h')
    out.frombytes(data[16 + 8 * count:16 + 8 * count + samples * 32])
    if sys.byteorder != 'little':
        out.byteswap()
    return samples, writes, out


# Log-sine and exponent ROMs, as the engine builds them.
LOG_SINE = [int(math.floor(-math.log2(math.sin((i + 0.5) * math.pi / 512)) * 256 + 0.5)) for i in range(256)]
EXPONENT = [int(math.floor((2 ** (i / 256) - 1) * 1024 + 0.5)) for i in range(256)]
SINE = [(LOG_SINE[(~p if p & 256 else p) & 255], p >> 9) for p in range(1024)]
VOLUME = [((EXPONENT[~a & 255] | 0x400) << 2) >> (a >> 8) for a in range(0x2000)]

# DT1 steps by key code, from the application manual.
DETUNE = [
    (0, 0, 1, 2), (0, 0, 1, 2), (0, 0, 1, 2), (0, 0, 1, 2), (0, 1, 2, 2), (0, 1, 2, 3), (0, 1, 2, 3), (0, 1, 2, 3),
    (0, 1, 2, 4), (0, 1, 3, 4), (0, 1, 3, 4), (0, 1, 3, 5), (0, 2, 4, 5), (0, 2, 4, 6), (0, 2, 4, 6), (0, 2, 5, 7),
    (0, 2, 5, 8), (0, 3, 6, 8), (0, 3, 6, 9), (0, 3, 7, 10), (0, 4, 8, 11), (0, 4, 8, 12), (0, 4, 9, 13), (0, 5, 10, 14),
    (0, 5, 11, 16), (0, 6, 12, 17), (0, 6, 13, 19), (0, 7, 14, 20), (0, 8, 16, 22), (0, 8, 16, 22), (0, 8, 16, 22), (0, 8, 16, 22),
]
DETUNE2 = [0, (600 * 64 + 50) // 100, (781 * 64 + 50) // 100, (950 * 64 + 50) // 100]  # 1/64 semitones
CHAIN_SLOTS = (0, 16, 8, 24)  # M1, C1, M2, C2
# Per connection: inputs of operators 2, 3, 4 (bit 0 = op 1) and the operators also reaching the output.
CONNECTIONS = [(1, 2, 4, 0), (0, 3, 4, 0), (0, 2, 5, 0), (1, 0, 6, 0),
               (1, 0, 4, 2), (1, 1, 1, 6), (1, 0, 0, 6), (0, 0, 0, 7)]


def entry_and_shift(block_freq, delta):
    """Table entry and right shift of a key code and fraction moved by delta 1/64 semitones."""
    block = (block_freq >> 10) & 7
    note = ((block_freq >> 6) & 15) - ((block_freq >> 8) & 3)
    freq = ((note << 6) | (block_freq & 63)) + delta
    if freq < 0:
        freq += ENTRIES
        if block == 0:
            return 0, 7
        block -= 1
    elif freq >= ENTRIES:
        freq -= ENTRIES
        if freq >= ENTRIES:
            block += 1
            freq -= ENTRIES
        if block >= 7:
            return ENTRIES - 1, 0
        block += 1
    return freq, block ^ 7


def dac_round(value):
    value = max(-32768, min(32767, value))
    lost = max(0, (~value if value < 0 else value).bit_length() - 9)
    return (value >> lost) << lost


def notes_of(samples, writes, ch):
    """The channel's stretches of constant set-up: (start, end, keyed, ops, connection, feedback)."""
    regs = [0] * 256
    regs[0x20:0x28] = [0xc0] * 8
    by_sample = {}
    for at, reg, data in writes:
        by_sample.setdefault(at, []).append((reg, data))
    starts = sorted(by_sample)
    keyed = False
    notes = []
    for k, start in enumerate(starts):
        for reg, data in by_sample[start]:
            if reg in (0x01, 0x0f, 0x18, 0x19, 0x1b) or 0x38 <= reg < 0x40 and data:
                raise SystemExit('recording uses the LFO or noise: not a plain pitch sweep')
            if reg == 0x08 and data & 7 == ch:
                if keyed or (data >> 3) != 15:
                    raise SystemExit('channel %d is keyed off or keyed again: not a plain pitch sweep' % ch)
                keyed = True
            regs[reg] = data
        block_freq = ((regs[0x28 + ch] & 0x7f) << 6) | (regs[0x30 + ch] >> 2)
        keycode = (block_freq >> 8) & 31
        ops = []
        for offset in CHAIN_SLOTS:
            slot = ch + offset
            # Attack rate 31 reaches full level at key-on; no decay and no second decay rate:
            # the level stays at the total level for the whole note.
            if keyed and ((regs[0x80 + slot] & 31) != 31 or regs[0xa0 + slot] & 31 or regs[0xc0 + slot] & 31
                          or regs[0xe0 + slot] >> 4 or regs[0xa0 + slot] & 0x80):
                raise SystemExit('recording has envelopes that move: not a plain pitch sweep')
            entry, shift = entry_and_shift(block_freq, DETUNE2[regs[0xc0 + slot] >> 6])
            dt1 = (regs[0x40 + slot] >> 4) & 7
            detune = DETUNE[keycode][dt1 & 3] * (-1 if dt1 & 4 else 1)
            mul = regs[0x40 + slot] & 15
            level = (regs[0x60 + slot] & 0x7f) << 5
            ops.append((entry, shift, detune, mul * 2 if mul else 1, level))
        end = starts[k + 1] if k + 1 < len(starts) else samples
        notes.append((start, end, keyed, ops, regs[0x20 + ch] & 7, (regs[0x20 + ch] >> 3) & 7))
    return notes


def step_of(units, op):
    entry, shift, detune, multiple, level = op
    return ((((units * 32) >> shift) + detune) * multiple) >> 1


def operator_output(phase, level):
    att, negative = SINE[phase & 1023]
    v = VOLUME[att + level]
    return -v if negative else v


def play(out, ch, note, steps, state):
    """Plays one note from state; the state after it, or None at the first differing sample."""
    start, end, keyed, ops, connection, feedback = note
    phases, fb0, fb1, fb_in, was_keyed = state
    if keyed and not was_keyed:
        phases = (0, 0, 0, 0)  # key-on restarts the phases
    p0, p1, p2, p3 = phases
    s0, s1, s2, s3 = steps
    in2, in3, in4, also_out = CONNECTIONS[connection]
    l0, l1, l2, l3 = (level for _, _, _, _, level in ops)
    for n in range(start, end):
        fb0, fb1 = fb1, fb_in
        p0 = (p0 + s0) & 0xFFFFF
        p1 = (p1 + s1) & 0xFFFFF
        p2 = (p2 + s2) & 0xFFFFF
        p3 = (p3 + s3) & 0xFFFFF
        mod = (fb0 + fb1) >> (10 - feedback) if feedback else 0
        a = operator_output((p0 >> 10) + mod, l0)
        fb_in = a
        b = operator_output((p1 >> 10) + ((a >> 1) if in2 & 1 else 0), l1)
        c = operator_output((p2 >> 10) + (((a if in3 & 1 else 0) + (b if in3 & 2 else 0)) >> 1), l2)
        result = operator_output((p3 >> 10) + (((a if in4 & 1 else 0) + (b if in4 & 2 else 0) + (c if in4 & 4 else 0)) >> 1), l3)
        for i, v in enumerate((a, b, c)):
            if also_out & (1 << i):
                result = max(-32768, min(32767, result + v))
        if dac_round(result) != out[(n * 8 + ch) * 2] or dac_round(result) != out[(n * 8 + ch) * 2 + 1]:
            return None
    return (p0, p1, p2, p3), fb0, fb1, fb_in, keyed


def allowed_values(samples, writes, out, ch):
    """Per table entry the channel uses: the set of values that reproduce all its samples."""
    window = [frozenset(range(t - BELOW, t + ABOVE + 1)) for t in TEMPERED]
    hypotheses = {((0, 0, 0, 0), 0, 0, 0, False): {}}
    for note in notes_of(samples, writes, ch):
        if not note[2]:
            continue  # silent before the key-on, which restarts the phases
        ops = note[3]
        entries = sorted({op[0] for op in ops})
        survivors = {}
        for state, values in hypotheses.items():
            # Values of an entry that give the same steps in this note are one choice.
            choices = []
            for entry in entries:
                groups = {}
                for units in values.get(entry, window[entry]):
                    key = tuple(step_of(units, op) for op in ops if op[0] == entry)
                    groups.setdefault(key, set()).add(units)
                choices.append([frozenset(g) for g in groups.values()])
            for combo in itertools.product(*choices):
                pick = {entry: min(group) for entry, group in zip(entries, combo)}
                after = play(out, ch, note, [step_of(pick[op[0]], op) for op in ops], state)
                if after is None:
                    continue
                chosen = dict(values)
                chosen.update(zip(entries, combo))
                merged = survivors.get(after)
                if merged is None:
                    survivors[after] = chosen
                else:
                    # Same state: keep what either allows; an entry one of them leaves open stays open.
                    survivors[after] = {e: g | chosen[e] for e, g in merged.items() if e in chosen}
        if not survivors:
            raise SystemExit('channel %d: no table value reproduces the note at sample %d' % (ch, note[0]))
        hypotheses = survivors
    # An entry some surviving state leaves open is not constrained by this channel.
    allowed = {}
    for entry in set.intersection(*(set(values) for values in hypotheses.values())):
        allowed[entry] = frozenset().union(*(values[entry] for values in hypotheses.values()))
    return allowed


def recover(folder):
    samples, writes, out = load(os.path.join(folder, 'pitch_sweep.opm'))
    table = [None] * ENTRIES
    allowed = [frozenset(range(t - BELOW, t + ABOVE + 1)) for t in TEMPERED]
    for ch in range(8):
        for entry, group in allowed_values(samples, writes, out, ch).items():
            allowed[entry] &= group
    for entry, group in enumerate(allowed):
        if len(group) != 1:
            raise SystemExit('entry %d is not determined: %s' % (entry, sorted(group)))
        (units,) = group
        if abs(units - TEMPERED[entry]) >= min(BELOW, ABOVE):
            raise SystemExit('entry %d lies at the edge of the search window' % entry)
        table[entry] = units
    return table


def as_source(table):
    rows = []
    for i in range(0, ENTRIES, 16):
        rows.append('    ' + ', '.join('%d' % v for v in table[i:i + 16]) + ',')
    return '\n'.join(rows)


def shipped_table(path):
    text = open(path).read()
    body = text[text.index('PHASE_STEP_UNITS'):]
    body = body[body.index('{') + 1:body.index('}')]
    return [int(v) for v in re.findall(r'\d+', body)]


def main(argv):
    args = [a for a in argv if a != '--check']
    check = None
    if '--check' in argv:
        i = argv.index('--check')
        check = argv[i + 1]
        args = argv[:i] + argv[i + 2:]
    folder = args[0] if args else os.path.join(os.path.dirname(__file__), '..', '..', '..', 'shared', 'refdata', 'opm')
    table = recover(folder)
    if check is None:
        print(as_source(table))
        return 0
    shipped = shipped_table(check)
    differing = [i for i in range(ENTRIES) if i >= len(shipped) or shipped[i] != table[i]]
    if len(shipped) != ENTRIES or differing:
        print('shipped table differs from the recording at %d entries: %s' % (len(differing), differing[:16]))
        return 1
    print('shipped table matches the recovered one at all %d entries' % ENTRIES)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
