// The board's UART as both emulated boards map it: its base address and
// the offsets of the registers the programs touch.
#ifndef BREVAR_TESTS_STUB_BOARDUART_H
#define BREVAR_TESTS_STUB_BOARDUART_H

#include <cstdint>

const uint32_t kUartBase = 0x03FFE000;
const uint32_t kUartData = 0x00;
const uint32_t kUartInterruptEnable = 0x04;
const uint32_t kUartFifoControl = 0x08;
const uint32_t kUartLineControl = 0x0C;
const uint32_t kUartLineStatus = 0x14;
const uint32_t kUartDivisor = 0x1C;

#endif
