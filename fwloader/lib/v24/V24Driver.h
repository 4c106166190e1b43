// The serial port driver of the download library: the ports COM1 to COM4 (device paths from the
// port setting of the serial layer), one record per port, and the serial link that the serial
// channels use.
#pragma once

#include <cstdint>

#include "Fwldrdll.h"
#include "SerialPort.h"

// Codes of the serial port driver.
enum : uint16_t {
    V24_ERR_OPEN = 0xC001,      // the port does not open (no such port, or in use)
    V24_ERR_PARAM = 0xC002,     // port number outside 1 to 4, or line settings refused
    V24_ERR_NOT_OPEN = 0xC003,  // the port is not open
    V24_ERR_LINE = 0xC004,      // line errors (framing, parity, overrun, break) on input
    V24_ERR_SYSTEM = 0xC005,    // a system call on the port failed
    V24_ERR_LINE_OUT = 0xC006,  // line errors found before a write
};

// Parity and stop-bit indices of the line parameters.
enum : uint32_t {
    V24_PARITY_SPACE = 0,
    V24_PARITY_ODD = 1,
    V24_PARITY_MARK = 2,
    V24_PARITY_EVEN = 3,
    V24_PARITY_NONE = 4,
    V24_ONE_STOP_BIT = 0,
    V24_TWO_STOP_BITS = 1,
};

// Handshake flags.
enum : uint8_t {
    V24_HS_DSR_DTR = 1,
    V24_HS_CTS_RTS = 2,
    V24_HS_XON_XOFF = 4,  // requested by some callers, always switched off again
};

struct T_V24_PORT {
    qzplatform::SerialPort handle;
    int32_t isOpen = 0;
    uint32_t inQueue = 0;
    uint32_t outQueue = 0;
};

// Bits per second of a rate index; 0 for the indices that name no rate.
uint32_t V24RateOf(T_BAUDRATE rate);

uint16_t V24OpenPort(int16_t port, T_BAUDRATE rate, uint8_t dataBits, uint32_t stopBits, uint32_t parity,
                     uint8_t handshake);
uint16_t V24SetParams(int16_t port, T_BAUDRATE rate, uint8_t dataBits, uint32_t stopBits, uint32_t parity,
                      uint8_t handshake);
uint16_t V24ClosePort(int16_t port);
// 1 when a character was read or an error is reported, 0 when fewer than count bytes are queued.
uint32_t V24RdChars(int16_t port, uint8_t* buffer, uint32_t count, uint32_t* numberRead, int16_t* error);
// 1 when the write was made or an error is reported, 0 while the output queue still holds bytes.
uint32_t V24WrBlock(int16_t port, const uint8_t* bytes, uint32_t count, int16_t* error);
// Waits until count characters arrived, printing each; 0 or 0xC003.
uint16_t V24WaitChars(int16_t port, uint8_t* buffer, uint32_t count, uint32_t* numberReceived);
// The system error of the last failed open, status query or write; cleared by the call.
uint32_t V24GetLastError();

// The serial link: the port opened last through OpenV24Link.
uint16_t OpenV24Link(int16_t port, T_BAUDRATE rate, uint8_t dataBits, uint32_t stopBits, uint32_t parity,
                     uint8_t handshake);
uint16_t CloseV24Link();

namespace fwl {
// The port of the serial link (0 = none) and the port opened last, on which the serial channels
// read and write directly (null = none).
extern int16_t v24CurPort;
extern qzplatform::SerialPort* v24CurHandle;
// Counts the opens and closes of ports, which empty their queues: what a channel kept of a queue
// before is stale once it has changed.
extern uint32_t v24Purges;
}  // namespace fwl
