/* The interpreter kit's bench workload (platform/core68k/bench/workload/workload.c, built with
 * WORKLOAD_HOST so that its counters are plain variables) as a program for the board's main
 * CPU: the pass counter and last result are the first two longs of work RAM. */
void workload_setup(void);
void workload_pass(void);

__asm__(".section .workload, \"aw\", @nobits\n"
        ".globl workload_passes\n.globl workload_result\n"
        "workload_passes: .space 4\nworkload_result: .space 4\n.previous");

int main(void) {
    workload_setup();
    for (;;) workload_pass();
}
