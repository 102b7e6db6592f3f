@ uartrx: turns the board into a byte sink.  Sets the UART to 8N1 with
@ divisor 217, then copies every received byte into RAM from 0x8000 upwards,
@ forever.  It never returns, never transmits and never touches its own
@ image, so it runs wherever it is loaded and needs no stack: everything
@ lives in registers.
@
@ ARMv4, ARM state only.  Every constant below is a rotated 8-bit immediate,
@ so the assembler never needs a literal pool.

        .syntax unified
        .arm

        @ UART block, 16550 register order, one 32-bit word per register.
        .equ    UART_BASE_HI,   0x03000000      @ UART_BASE = 0x03FFE000,
        .equ    UART_BASE_MID,  0x00FF0000      @ split into its non-zero
        .equ    UART_BASE_LO,   0x0000E000      @ bytes (no single immediate)
        .equ    UART_RBR,       0x00            @ receive data, low 8 bits
        .equ    UART_LCR,       0x0C            @ line control
        .equ    UART_LSR,       0x14            @ line status
        .equ    UART_DIV,       0x1C            @ baud-rate divisor

        .equ    LCR_8N1,        3               @ 8 data bits, no parity, 1 stop
        .equ    LSR_DATA_READY, 1
        .equ    DIVISOR,        217
        .equ    RAM_DEST,       0x8000

        rxdata  .req    r0              @ address of the receive data register
        linectl .req    r1
        status  .req    r2
        divisor .req    r3
        value   .req    r4
        dest    .req    r5              @ next free byte of the RAM image

        .text
        .global _start
        .type   _start, %function
_start:
        mov     rxdata, #UART_BASE_HI
        orr     rxdata, rxdata, #UART_BASE_MID
        orr     rxdata, rxdata, #UART_BASE_LO

        @ Each register gets its own address register, formed once, so every
        @ access below is a plain word access through a named pointer.
        add     linectl, rxdata, #UART_LCR
        add     status, rxdata, #UART_LSR
        add     divisor, rxdata, #UART_DIV

        @ The divisor goes in before the line format.  FIFO control and
        @ interrupt enable are left as the loader set them.
        mov     value, #DIVISOR
        str     value, [divisor]
        mov     value, #LCR_8N1
        str     value, [linectl]

        mov     dest, #RAM_DEST

        @ Busy wait without time-out; the other status bits (line errors) are
        @ deliberately ignored.  strb keeps only the low byte of the data
        @ word, whatever the upper bits hold.
wait:
        ldr     value, [status]
        tst     value, #LSR_DATA_READY
        beq     wait
        ldr     value, [rxdata]
        strb    value, [dest], #1
        b       wait

        .size   _start, . - _start
