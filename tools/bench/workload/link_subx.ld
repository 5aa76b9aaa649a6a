/* The bench workload on the board's sub X map: code and constants in ROM from 0, the two
 * counters at the start of sub X work RAM (0x1F8000), then data and stack. */
MEMORY { rom (rx) : ORIGIN = 0, LENGTH = 0x80000  ram (rwx) : ORIGIN = 0x1F8000, LENGTH = 0x8000 }
SECTIONS {
    .vectors 0 : { KEEP(*(.vectors)) } > rom
    .text 0x400 : { *(.text.start) *(.text .text.*) *(.rodata .rodata.*) . = ALIGN(4); } > rom
    .workload 0x1F8000 (NOLOAD) : { *(.workload) } > ram
    .result (NOLOAD) : { *(.result) } > ram
    .data : { __data_start = .; *(.data .data.*) . = ALIGN(4); __data_end = .; } > ram AT > rom
    __data_load = LOADADDR(.data);
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) . = ALIGN(4); __bss_end = .; } > ram
    __stack_top = 0x200000;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
