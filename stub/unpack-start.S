@ unpack: the board's restore program.  Started in ARM state at its load
@ address once uartrx has received a file made by `brevar e`, it restores
@ the file into the destination area and enters it there, or leaves a
@ non-zero status and stops.
@
@ Memory map (fixed; the README and the manual list it too):
@   0x00008000-0x003FFFFF  the compressed file as uartrx received it; the
@                          whole span is passed, bytes after the stream are
@                          ignored
@   0x00400000-0x00DFFFFF  destination, at most 10 MiB; entered at its start
@                          in ARM state with r0 = restored length
@   0x00E00000-0x00EFFFFF  work area for the decoder's models
@   0x00F10000             this program; its stack grows down from 0x00F20000
@   0x00F20000             status word: 0 before the jump, else the code
@
@ ARMv4T, ARM state here; the decoder is Thumb code, reached through bx.
@ Every address below is a rotated 8-bit immediate, so the only literal is
@ the decoder's address.

        .syntax unified
        .arm

        .equ    FILE_START,     0x00008000
        .equ    FILE_SPAN,      0x003F8000      @ up to the destination
        .equ    DEST,           0x00400000
        .equ    DEST_SPAN,      0x00A00000
        .equ    WORK,           0x00E00000
        .equ    WORK_SPAN,      0x00100000
        .equ    STACK_TOP,      0x00F20000
        .equ    STATUS,         0x00F20000

        .section .text.start, "ax"
        .global _start
        .type   _start, %function
_start:
        mov     sp, #STACK_TOP
        @ Arguments 5 to 7 on the stack, and below them the word that
        @ receives the restored length.
        sub     sp, sp, #16
        mov     r0, #WORK
        mov     r1, #WORK_SPAN
        add     r2, sp, #12
        stmia   sp, {r0, r1, r2}
        mov     r0, #FILE_START
        mov     r1, #FILE_SPAN
        mov     r2, #DEST
        mov     r3, #DEST_SPAN
        ldr     r12, =brevar_unpack
        mov     lr, pc                  @ returns to the str below
        bx      r12
        mov     r1, #STATUS
        str     r0, [r1]
        cmp     r0, #0
stop:
        bne     stop
        ldr     r0, [sp, #12]
        mov     r1, #DEST
        bx      r1
        .size   _start, . - _start
