@ The image the end-to-end test sends to the board: entered at 0x00400000
@ with r0 = the restored length, it leaves a signature and that length in
@ the two words after the status word, then stops.  The text behind it
@ gives the decoder something to restore besides the few instructions.

        .syntax unified
        .arm
        .text
        .global _start
_start:
        mov     r1, #0x00F20000
        ldr     r2, signature
        str     r2, [r1, #4]
        str     r0, [r1, #8]
stop:
        b       stop
signature:
        .word   0x5AFEB007
        .rept   48
        .ascii  "restored on the board from what uartrx received; "
        .endr
        .byte   0x01, 0x02, 0x03, 0x05, 0x08, 0x0D, 0x15, 0x22
