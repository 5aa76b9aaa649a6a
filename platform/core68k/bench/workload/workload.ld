/* Flat 1 MB image loaded at address 0: vectors, code and data in ROM order, RAM above. */
MEMORY { image (rwx) : ORIGIN = 0, LENGTH = 0x80000  ram (rwx) : ORIGIN = 0x80000, LENGTH = 0x80000 }
SECTIONS {
    .vectors 0 : { KEEP(*(.vectors)) } > image
    .text 0x400 : { *(.text .text.*) *(.rodata .rodata.*) } > image
    .data : { *(.data .data.*) } > image
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) } > ram
    __stack_top = 0x100000;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
