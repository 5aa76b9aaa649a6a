| Reset vectors and entry of the bench workload.
    .section .vectors, "a"
    .long   __stack_top
    .long   _start

    .text
    .globl  _start
_start:
    move.l  #__stack_top, %sp
    jsr     main
1:  bra.s   1b

    .section .note.GNU-stack, "", @progbits
