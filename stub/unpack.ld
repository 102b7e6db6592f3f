/* unpack: linked at its load address; the entry is the ARM start code,
 * followed by the decoder (Thumb) and its read-only data. */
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
  . = 0x00F10000;
  .text : { *(.text.start) *(.text*) *(.rodata*) } :text

  .data : { *(.data*) } :data
  .bss  : { *(.bss*) *(COMMON) } :data
  /DISCARD/ : { *(.comment) *(.ARM.exidx*) *(.ARM.extab*) }
}

ASSERT(_start == 0x00F10000, "unpack: the entry must be the load address")
ASSERT(SIZEOF(.data) == 0 && SIZEOF(.bss) == 0, "unpack: must use no writable data")
