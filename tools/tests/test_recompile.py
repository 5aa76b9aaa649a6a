"""Tests of tools/recompile.py: the committed self-test output is current, and discovery and the
table follow the rules the runtime relies on."""

import os
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPO = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)

import recompile  # noqa: E402
from m68k_decode import decode  # noqa: E402

SELFTEST = os.path.join(REPO, "tests", "fixtures", "selftest.bin")


def placed_image(blocks, reset=0x400, size=0x1000):
    """An image with word lists placed at the given addresses."""
    data = bytearray(size)
    data[4:8] = reset.to_bytes(4, "big")
    for base, words in blocks.items():
        for n, w in enumerate(words):
            data[base + 2 * n:base + 2 * n + 2] = w.to_bytes(2, "big")
    return recompile.Image(bytes(data))


def words_image(words):
    """An image whose code at $400, where the reset vector leads, is `words`."""
    return placed_image({0x400: words})


def caller_of_table(table=0x600):
    """movea.l table.l,a1; jsr (a1); rts at $400: the table is the only way to what it holds."""
    return {0x400: [0x2279, table >> 16, table & 0xFFFF, 0x4E91, 0x4E75]}


def roots_of(blocks):
    return sorted(r.root for r in recompile.discover(placed_image(blocks), set()))


class SelfTestOutput(unittest.TestCase):
    def test_committed_files_are_what_the_tool_writes(self):
        with tempfile.TemporaryDirectory() as out:
            recompile.translate("test", SELFTEST, out, 1, [])
            for name in ("test_shard0.cpp", "test_table.cpp"):
                with open(os.path.join(out, name)) as f:
                    fresh = f.read()
                with open(os.path.join(REPO, "translated", name)) as f:
                    committed = f.read()
                self.assertEqual(fresh, committed,
                                 f"translated/{name} is stale: rerun tools/recompile.py test "
                                 "tests/fixtures/selftest.bin")

    def test_table_shape(self):
        with open(SELFTEST, "rb") as f:
            image = recompile.Image(f.read())
        routines = recompile.discover(image, set())
        pairs = recompile.table_pairs(routines)
        self.assertEqual([pc for pc, _ in pairs], [0x200, 0x208, 0x220, 0x300])
        program = pairs[0][1]
        self.assertIs(pairs[1][1], program)
        self.assertIs(pairs[2][1], program)
        self.assertIsNot(pairs[3][1], program)
        self.assertEqual(len(program.insns), 64)
        self.assertEqual(min(program.insns), 0x200)
        self.assertEqual(max(program.insns), 0x300)
        self.assertEqual(sorted(pairs[3][1].insns), [0x300])


class Discovery(unittest.TestCase):
    def test_computed_jump_ends_the_path(self):
        # jmp (a0); nop
        image = words_image([0x4ED0, 0x4E71])
        (r,) = recompile.discover(image, set())
        self.assertEqual(sorted(r.insns), [0x400])

    def test_status_register_instructions_are_left_to_the_interpreter(self):
        # moveq #1,d0; move #$2700,sr; moveq #2,d0; rts
        image = words_image([0x7001, 0x46FC, 0x2700, 0x7002, 0x4E75])
        routines = recompile.discover(image, set())
        roots = sorted(r.root for r in routines)
        self.assertEqual(roots, [0x400, 0x406])
        first = routines[0]
        self.assertEqual(sorted(first.insns), [0x400])

    def test_calls_start_routines_and_list_the_return_address(self):
        # bsr.s +4 ($406); rts; nop; rts
        image = words_image([0x6104, 0x4E75, 0x4E71, 0x4E71, 0x4E75])
        routines = {r.root: r for r in recompile.discover(image, set())}
        self.assertIn(0x406, routines)
        self.assertIn(0x402, routines[0x400].entries)

    def test_backward_branch_targets_are_entries(self):
        # moveq #3,d0; loop: subq.l #1,d0; bne.s loop; rts
        image = words_image([0x7003, 0x5380, 0x66FC, 0x4E75])
        (r,) = recompile.discover(image, set())
        self.assertEqual(sorted(r.entries), [0x400, 0x402])

    def test_code_after_a_run_of_interpreted_instructions_is_a_routine(self):
        # move #4,ccr; abcd d1,d2; moveq #1,d0; rts: two interpreted words in a row
        image = words_image([0x44FC, 0x0004, 0xC302, 0x7001, 0x4E75])
        roots = sorted(r.root for r in recompile.discover(image, set()))
        self.assertEqual(roots, [0x406])

    def test_case_labels_of_a_jump_table_after_jmp_are_roots(self):
        # jmp 2(pc,d1.w); dc.w 4, 8; moveq #1,d0; rts; moveq #2,d0; rts
        image = words_image([0x4EFB, 0x1002, 0x0004, 0x0008, 0x7001, 0x4E75, 0x7002, 0x4E75])
        roots = sorted(r.root for r in recompile.discover(image, set()))
        self.assertEqual(roots, [0x400, 0x408, 0x40C])

    def test_loaded_code_addresses_are_roots_unless_they_reach_illegal_words(self):
        # lea $40C,a0; lea $410,a1; jsr (a0); rts; at $40C: moveq #3,d0; rts; at $410: illegal
        image = words_image([0x41F8, 0x040C, 0x43F8, 0x0410, 0x4E90, 0x4E75, 0x7003, 0x4E75, 0x4AFC])
        roots = sorted(r.root for r in recompile.discover(image, set()))
        self.assertEqual(roots, [0x400, 0x40C])

    def test_code_addresses_loaded_by_code_found_that_way_are_roots_too(self):
        # lea $40A,a0; jsr (a0); rts; at $40A: lea $414,a1; jsr (a1); rts; at $414: moveq #1,d0; rts
        image = words_image([0x41F8, 0x040A, 0x4E90, 0x4E75, 0x0000,
                             0x43F8, 0x0414, 0x4E91, 0x4E75, 0x0000, 0x7001, 0x4E75])
        roots = sorted(r.root for r in recompile.discover(image, set()))
        self.assertEqual(roots, [0x400, 0x40A, 0x414])

    def test_a_label_right_behind_the_table_is_its_last_case(self):
        # jmp 2(pc,d1.w); dc.w 8, 4; andi.w #1,d0; rts: the second label ($408) follows the
        # table's second entry directly, and its first word ($0240) read as one more offset
        # would lead to $644.
        image = words_image([0x4EFB, 0x1002, 0x0008, 0x0004, 0x0240, 0x0001, 0x4E75])
        roots = sorted(r.root for r in recompile.discover(image, set()))
        self.assertEqual(roots, [0x400, 0x408, 0x40C])

    def test_code_that_two_routines_branch_into_is_translated_once(self):
        # jmp 2(pc,d1.w); dc.w 6, $A; moveq #1,d0; bra.s $412; moveq #2,d0; nop; $412: addq.l #1,d0; rts
        image = words_image([0x4EFB, 0x1002, 0x0006, 0x000A, 0x4E71,
                             0x7001, 0x6004, 0x7002, 0x4E71, 0x5280, 0x4E75])
        routines = {r.root: r for r in recompile.discover(image, set())}
        self.assertEqual(sorted(routines), [0x400, 0x40A, 0x40E, 0x412])
        self.assertEqual(sorted(routines[0x40A].insns), [0x40A, 0x40C])
        # Falling through into another routine's code goes on.
        self.assertEqual(sorted(routines[0x40E].insns), [0x40E, 0x410, 0x412, 0x414])

    def entry_file(self, text):
        f = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
        f.write(text)
        f.close()
        self.addCleanup(os.unlink, f.name)
        return f.name

    def test_code_that_pointers_in_constant_data_lead_to_is_translated(self):
        # $400: movea.l $600.l,a1; jsr (a1); rts. The table at $600 and the record at $620 hold
        # the only references to the handlers at $500 (moveq #1,d0; rts), $508 (addq.l #1,d0;
        # bra.s $500) and $510 (tail jump: jmp $500.l).
        blocks = {
            0x400: [0x2279, 0x0000, 0x0600, 0x4E91, 0x4E75],
            0x500: [0x7001, 0x4E75], 0x508: [0x5280, 0x60F4], 0x510: [0x4EF9, 0x0000, 0x0500],
            0x600: [0x0000, 0x0500, 0x0000, 0x0508],
            0x620: [0x0003, 0x0000, 0x0510, 0x0007],   # a record: word, pointer, word
        }
        roots = roots_of(blocks)
        self.assertEqual(roots, [0x400, 0x500, 0x508, 0x510])

    def test_pointer_targets_must_not_branch_to_odd_addresses_or_overlap_known_code(self):
        # The caller also calls $700 (moveq #1,d0; rts). The table points at a run whose BEQ
        # goes to an odd address ($500: moveq #1,d0; beq.s *+3; rts) and at a MOVE.L #imm at
        # $6FE whose immediate covers the start of $700 (then an RTS at $704).
        blocks = {0x400: [0x2279, 0x0000, 0x0600, 0x4E91, 0x6100, 0x02F6, 0x4E75],
                  0x500: [0x7001, 0x6701, 0x4E75],
                  0x600: [0x0000, 0x0500, 0x0000, 0x06FE],
                  0x6FE: [0x203C, 0x7001, 0x4E75, 0x4E75]}
        self.assertEqual(roots_of(blocks), [0x400, 0x700])

    def test_pointers_that_do_not_lead_to_a_function_are_dropped(self):
        # The same caller; the table points at an illegal word ($500), at 70 NOPs that end in a
        # branch to an odd address ($540), at blank (all-zero) words ($600 + $40), into the
        # middle of the caller's first instruction ($402) and at code that branches there
        # ($560), at the vector table ($0F0) and at an odd address ($521).
        blocks = {
            0x400: [0x2279, 0x0000, 0x0600, 0x4E91, 0x4E75],
            0x500: [0x4AFC, 0x4E75],
            0x540: [0x4E71] * 70 + [0x6001],
            0x0F0: [0x7001, 0x4E75],
            0x520: [0x7001, 0x7002, 0x4E75],
            0x560: [0x7001, 0x6000, 0xFE9E],    # moveq #1,d0; bra.w $402
            0x600: [0x0000, 0x0500, 0x0000, 0x0540, 0x0000, 0x0402, 0x0000, 0x00F0, 0x0000, 0x0521,
                    0x0000, 0x0640, 0x0000, 0x0560],
            0x680: [0x4E75],
        }
        roots = roots_of(blocks)
        self.assertEqual(roots, [0x400])

    def test_entry_file_pcs(self):
        path = self.entry_file("cpu 0 fallback pcs\n  $000410  12\n  0x41a 3\nnot a pc line\n")
        self.assertEqual(recompile.read_entry_file(path, "main"), {0x410, 0x41A})

    def test_report_gives_each_program_its_own_cpu_section(self):
        path = self.entry_file(
            "Vornak fallback/coverage report\nframe=3\n\nCPU 0 (main)\nfallback_pcs:\n  $000410 count=2\n"
            "\nCPU 1 (subx)\nfallback_pcs:\n  $000500 count=1\n  $000502 count=1\n"
            "\nCPU 2 (suby)\nfallback_pcs:\n  (none)\n")
        for program, pcs in [("main", {0x410}), ("subx", {0x500, 0x502}), ("suby", set()), ("test", set())]:
            self.assertEqual(recompile.read_entry_file(path, program), pcs, program)


class DiscoveryRules(unittest.TestCase):
    """The edges of what discovery accepts as code, each pinned by a case on either side."""

    def test_pointer_floor_is_one_rule_for_data_and_constants(self):
        # A handler (moveq #1,d0; rts) at $100 is found, one at $0FC (the last exception
        # vector's long) is not: through a pointer in constant data and through a constant
        # that an instruction loads (lea handler.w,a0; jsr (a0); rts).
        for handler, found in ((0x100, True), (0x0FC, False)):
            through_data = {**caller_of_table(), 0x600: [0, handler], handler: [0x7001, 0x4E75]}
            through_code = {0x400: [0x41F8, handler, 0x4E90, 0x4E75], handler: [0x7001, 0x4E75]}
            for name, blocks in (("data", through_data), ("constant", through_code)):
                self.assertEqual(handler in roots_of(blocks), found, f"{name} ${handler:X}")

    def test_odd_addresses_are_never_routine_starts(self):
        # The same handler at $501: an odd start would take the routine vector's slot of $500.
        for blocks in ({**caller_of_table(), 0x600: [0, 0x501]},
                       {0x400: [0x41F8, 0x0501, 0x4E90, 0x4E75]}):
            blocks[0x500] = [0x7001, 0x4E75]    # what an instruction fetch from $501 would read
            self.assertEqual(roots_of(blocks), [0x400])

    def test_returns_from_exceptions_and_rtr_end_a_pointer_target(self):
        # moveq #1,d0; RTE (or RTR, or RTS); then an illegal word that a run past it would meet.
        for exit_word in (0x4E73, 0x4E77, 0x4E75):
            blocks = {**caller_of_table(), 0x600: [0, 0x500], 0x500: [0x7001, exit_word, 0x4AFC]}
            self.assertIn(0x500, roots_of(blocks), f"exit {exit_word:04X}")

    def test_long_functions_behind_pointers_are_code(self):
        # 70 straight-line instructions before the RTS; and 120 with forward branches over parts.
        straight = [0x5280] * 70 + [0x4E75]                     # addq.l #1,d0 ...; rts
        forward = [0x6402, 0x5281] * 60 + [0x4E75]               # bcc.s +2; addq.l #1,d1 ...; rts
        for name, words in (("straight", straight), ("forward branches", forward)):
            blocks = {**caller_of_table(), 0x600: [0, 0x800], 0x800: words}
            self.assertIn(0x800, roots_of(blocks), name)

    def test_code_found_by_the_last_pointer_search_is_searched_in_turn(self):
        # The table leads to $500 (lea $540(pc),a2; jsr (a2); rts), whose constant leads to $540
        # (moveq #2,d0; rts).
        blocks = {**caller_of_table(), 0x600: [0, 0x500],
                  0x500: [0x45FA, 0x003E, 0x4E92, 0x4E75], 0x540: [0x7002, 0x4E75]}
        self.assertEqual(roots_of(blocks), [0x400, 0x500, 0x540])

    # A bound check, the index doubled, a word read from the table behind the jump and the jump
    # through it; the table at $410 has four offsets (to $41A, $41E, $422, $426, each moveq;
    # rts), of which the check admits the first `count`.
    BOUND_CHECKS = [
        ("cmpi.w #3,d0; bcc", [0x0C40, 0x0003, 0x6412], 3),
        ("cmpi.w #3,d0; bhi", [0x0C40, 0x0003, 0x6212], 4),
        ("moveq #3,d1; cmp.w d0,d1; bls", [0x7203, 0xB240, 0x6312], 3),
        ("moveq #3,d1; cmp.w d0,d1; bcs", [0x7203, 0xB240, 0x6512], 4),
        ("cmpi.w #1,d0; bhi", [0x0C40, 0x0001, 0x6212], 2),
        # A bound beyond any table's size is no bound: the table ends by the rule without one.
        ("cmpi.w #$7FFF,d0; bhi", [0x0C40, 0x7FFF, 0x6212], 4),
        ("moveq #-1,d1; cmp.w d0,d1; bcs", [0x72FF, 0xB240, 0x6512], 4),
        # A mask of the index with 2^n - 1 admits 2^n entries; another mask is no bound.
        ("nop; andi.w #1,d0", [0x4E71, 0x0240, 0x0001], 2),
        ("nop; moveq #3,d1; and.w d1,d0", [0x4E71, 0x7203, 0xC041], 4),
        ("nop; andi.w #2,d0", [0x4E71, 0x0240, 0x0002], 4),
        ("nop; moveq #0,d1; and.w d1,d0", [0x4E71, 0x7200, 0xC041], 1),
        ("nop; moveq #1,d2; and.w d1,d0", [0x4E71, 0x7401, 0xC041], 4),
        ("nop; andi.w #1,d1", [0x4E71, 0x0241, 0x0001], 4),
    ]

    def test_a_bound_check_gives_the_jump_tables_length(self):
        dispatch = [0xD040, 0x303B, 0x0006, 0x4EFB, 0x0002, 10, 14, 18, 22, 0x4E75]
        cases = {0x41A: [0x7001, 0x4E75], 0x41E: [0x7002, 0x4E75], 0x422: [0x7003, 0x4E75],
                 0x426: [0x7004, 0x4E75]}
        for name, check, count in self.BOUND_CHECKS:
            roots = roots_of({0x400: check + dispatch, **cases})
            self.assertEqual(roots, [0x400] + sorted(cases)[:count], name)

    # Jumps into runs of branches: (name, words at $400, code at $420, branches the jump lands on).
    BRANCH_TABLES = [
        # add.w d0,d0; jmp 2(pc,d0.w); bra.s $420, $424, $428; rts
        ("bra.s", [0xD040, 0x4EFB, 0x0002, 0x6018, 0x601A, 0x601C, 0x4E75], [0x406, 0x408, 0x40A]),
        # add.w d0,d0 twice; jmp 2(pc,d0.w); bra.w $420, $424; rts
        ("bra.w", [0xD040, 0xD040, 0x4EFB, 0x0002, 0x6000, 0x0016, 0x6000, 0x0016, 0x4E75], [0x408, 0x40C]),
        # cmpi.w #1,d0; bhi.s $412; add.w d0,d0; jmp 2(pc,d0.w); bra.s $420, $424, $428; rts:
        # the bound admits two
        ("bound", [0x0C40, 0x0001, 0x620C, 0xD040, 0x4EFB, 0x0002, 0x6012, 0x6014, 0x6016, 0x4E75],
         [0x40C, 0x40E]),
        # add.w d0,d0; jmp 2(pc,d0.w); bra.s $40A, $420; $40A: bra.s $424 is a case, no entry
        ("ends at a label", [0xD040, 0x4EFB, 0x0002, 0x6002, 0x6016, 0x6018, 0x4E75], [0x406, 0x408]),
        # ... bra.s $420, $424, then $60FF (a branch to an odd address): no entry
        ("ends at an odd label", [0xD040, 0x4EFB, 0x0002, 0x6018, 0x601A, 0x60FF, 0x4E75], [0x406, 0x408]),
    ]

    def test_each_branch_of_a_branch_table_is_entered(self):
        code = [0x7001, 0x4E75, 0x7002, 0x4E75, 0x7003, 0x4E75]
        for name, words, landings in self.BRANCH_TABLES:
            roots = roots_of({0x400: words, 0x420: code})
            self.assertEqual([pc for pc in roots if 0x400 < pc < 0x420], landings, name)

    # Word offsets from a base other than the table, without a bound check: add.w d0,d0;
    # move.w $40C(pc,d0.w),d0; jmp $400(pc,d0.w). The table's third entry decides where it ends.
    OTHER_BASE_ENDS = [
        ("label inside the table", 0x000E, [0x420, 0x424]),
        ("label on an illegal word", 0x0028, [0x420, 0x424]),
        ("label on code", 0x002C, [0x420, 0x424, 0x42C, 0x430]),
    ]

    def test_a_table_from_another_base_ends_where_its_labels_stop_being_code(self):
        for name, third, found in self.OTHER_BASE_ENDS:
            blocks = {0x400: [0xD040, 0x303B, 0x0008, 0x4EFB, 0x00F8, 0x4E71, 0x0020, 0x0024, third, 0x0030],
                      0x420: [0x7001, 0x4E75, 0x7002, 0x4E75, 0x4AFC, 0x4AFC, 0x7004, 0x4E75, 0x7005, 0x4E75]}
            roots = roots_of(blocks)
            self.assertEqual([pc for pc in (0x420, 0x424, 0x42C, 0x430) if pc in roots], found, name)

    def test_listed_pcs_that_one_listed_pc_reaches_are_entries_of_its_routine(self):
        # Code only listed pcs lead to: $500 moveq #1,d0; moveq #2,d0; rts. All three listed pcs
        # become entries of one routine; a listed pc inside a discovered routine ($402) becomes
        # an entry of that routine.
        blocks = {0x400: [0x7001, 0x7002, 0x4E75], 0x500: [0x7001, 0x7002, 0x4E75]}
        routines = {r.root: r for r in recompile.discover(placed_image(blocks), {0x500, 0x502, 0x504, 0x402})}
        self.assertEqual(sorted(routines), [0x400, 0x500])
        self.assertEqual(sorted(routines[0x500].entries), [0x500, 0x502, 0x504])
        self.assertIn(0x402, routines[0x400].entries)
        pcs = [pc for pc, _ in recompile.table_pairs(routines.values())]
        self.assertEqual(pcs, [0x400, 0x402, 0x500, 0x502, 0x504])

    def test_rtr_ends_a_routine_and_is_translated(self):
        # bsr.s $404; rts; $404: move.w d1,-(sp); rtr
        image = words_image([0x6102, 0x4E75, 0x3F01, 0x4E77])
        routines = {r.root: r for r in recompile.discover(image, set())}
        self.assertEqual(sorted(routines[0x404].insns), [0x404, 0x406])


class Decoder(unittest.TestCase):
    CASES = [
        ([0x203C, 0x0000, 0x0000], 6, "move.l #$0,d0"),
        ([0x51C9, 0x0002], 4, "dbf d1,$000004"),
        ([0x33FC, 0x1234, 0x000C, 0x0004], 8, "move.w #$1234,$c0004.l"),
        ([0x4E72, 0x2700], 4, "stop #$2700"),
        ([0x48E7, 0xFFFE], 4, "movem.l #$fffe,-(a7)"),
        ([0x4AFC], 2, "illegal"),
    ]

    def test_lengths_and_text(self):
        for words, length, text in self.CASES:
            def read16(addr, words=words):
                n = addr // 2
                return words[n] if n < len(words) else 0
            i = decode(read16, 0)
            self.assertEqual(i.length, length, text)
            self.assertEqual(i.text, text)


class WritesWithoutReads(unittest.TestCase):
    """CLR, Scc and MOVEM to registers touch memory exactly as the interpreter does: a device
    whose reads have side effects (the ADC's shift register) must not see an extra read."""

    CASES = [
        ([0x4239, 0x0010, 0x0041], "clr.b $100041"),            # clr.b $100041.l
        ([0x50F9, 0x0010, 0x0041], "st $100041"),               # st $100041.l
        ([0x4CD0, 0x0001], "movem.l (a0),d0"),                  # one register: one long read
    ]

    def test_no_dummy_reads(self):
        from m68k_emit import Emitter, emit_insn
        from m68k_timing import Timing
        timing = Timing.load()
        for words, what in self.CASES:
            def read16(addr, words=words):
                n = (addr - 0x400) // 2
                return words[n] if 0 <= n < len(words) else 0x4E71
            insn = decode(read16, 0x400)
            em = Emitter(timing, set())
            emit_insn(em, insn, {0x400}, lambda *a: None)
            code = "\n".join(em.lines)
            reads = code.count("active_read_pages") + code.count("mem_read16(") + code.count("mem_read32(")
            expected = 1 if what.startswith("movem") else 0
            self.assertEqual(reads, expected, f"{what}:\n{code}")


if __name__ == "__main__":
    unittest.main()
