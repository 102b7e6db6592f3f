/* uartrx is position independent, but the image names one load and entry
 * address: the place where the loader puts it on the board. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

PHDRS
{
  text PT_LOAD FLAGS(5);   /* R X */
  data PT_LOAD FLAGS(6);   /* R W, stays empty */
}

SECTIONS
{
  . = 0x00F00000;
  .text : { *(.text) } :text

  .data : { *(.data) *(.rodata*) } :data
  .bss  : { *(.bss) *(COMMON) } :data
}

ASSERT(SIZEOF(.text) == 68, "uartrx: code must be exactly 17 instructions")
ASSERT(SIZEOF(.data) == 0 && SIZEOF(.bss) == 0, "uartrx: must use no data")
