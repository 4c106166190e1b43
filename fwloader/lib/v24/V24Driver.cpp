/*
 * Keeps the serial port records, opens and sets up their lines, and reads and writes without
 * waiting for slow peers. Opening a link runs from DrvInitV24 through OpenV24Link and V24OpenPort
 * to V24SetParams, and closing goes back the same way. The current link is published in two
 * globals, a port number for byte reads and a handle for direct access. A purge count beside them
 * tells a reader that holds bytes of its own when those have become stale.
 */
#include "V24Driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <poll.h>

#include "Comm.h"
#include "FwlCore.h"

using qzplatform::SerialLine;
using qzplatform::SerialParity;
using qzplatform::SerialStatus;
using qzplatform::SerialStopBits;

namespace fwl {
// Zero means that no link is open; OpenV24Link and CloseV24Link maintain it.
int16_t v24CurPort = 0;
qzplatform::SerialPort* v24CurHandle = nullptr;
uint32_t v24Purges = 0;
}  // namespace fwl

namespace {

// Indexed directly by port number, hence five records for ports 1 to 4.
T_V24_PORT g_ports[5];
uint32_t g_lastSysError = 0;

// Messages for a debugger; shown on standard error when QZ_FWL_DEBUG is set.
void DebugOutput(const char* text)
{
    static const bool on = std::getenv("QZ_FWL_DEBUG") != nullptr;
    if (on) std::fputs(text, stderr);
}

bool InRange(int16_t port) { return port >= 1 && port <= 4; }

// Operations other than open and close take 0 to 4; record 0 never holds a port.
T_V24_PORT* Record(int16_t port) { return port >= 0 && port <= 4 ? &g_ports[port] : nullptr; }

}  // namespace

// The enum value is the table index, so 7 gives 9600. A zero entry or an index outside the table
// gives 0, which V24OpenPort refuses.
uint32_t V24RateOf(T_BAUDRATE rate)
{
    static const uint32_t kRates[] = {110, 0, 300, 600, 1200, 2400, 4800, 9600, 19200, 0, 38400, 57600, 115200};
    const int i = static_cast<int>(rate);
    return i >= 0 && i < static_cast<int>(sizeof kRates / sizeof kRates[0]) ? kRates[i] : 0;
}

uint16_t V24OpenPort(int16_t port, T_BAUDRATE rate, uint8_t dataBits, uint32_t stopBits, uint32_t parity,
                     uint8_t handshake)
{
    g_lastSysError = 0;
    if (!InRange(port)) return V24_ERR_PARAM;
    const uint32_t bps = V24RateOf(rate);
    // An index without a rate gives no usable line (and no write time-out to compute).
    if (bps == 0) return V24_ERR_PARAM;
    T_V24_PORT& rec = g_ports[port];
    // Cleared before the attempt, so a failed open leaves the record marked closed.
    rec.isOpen = 0;
    const std::string path = qzplatform::ComPortPath(port);
    if (const int err = rec.handle.Open(path)) {
        g_lastSysError = static_cast<uint32_t>(err);
        return V24_ERR_OPEN;
    }
    rec.handle.Purge();
    // Goes up with each purge, so that a channel drops the bytes it read before it.
    ++fwl::v24Purges;
    // Reads return at once with what is queued; a write may take this long per byte.
    rec.handle.SetWriteTimeoutPerByte(19200 / bps + 1000);
    // Must be set before V24SetParams, which refuses a record that is not open.
    rec.isOpen = 1;
    const uint16_t result = V24SetParams(port, rate, dataBits, stopBits, parity, handshake);
    if (result == 0) {
        rec.handle.SetDtr(true);
        // The handle becomes current only once the line settings were accepted; until then an
        // earlier one stays in place.
        fwl::v24CurHandle = &rec.handle;
        return 0;
    }
    // Refused settings undo the open, so the caller has nothing to close after an error.
    rec.handle.Close();
    rec.isOpen = 0;
    return result;
}

uint16_t V24SetParams(int16_t port, T_BAUDRATE rate, uint8_t dataBits, uint32_t stopBits, uint32_t parity,
                      uint8_t handshake)
{
    T_V24_PORT* rec = Record(port);
    if (!rec || rec->isOpen == 0) return V24_ERR_NOT_OPEN;
    SerialLine line;
    line.baud = V24RateOf(rate);
    line.dataBits = dataBits;
    // Parity and stop bits are checked before SetLine, so an unknown value returns without
    // touching the line.
    switch (parity) {
    case V24_PARITY_SPACE: line.parity = SerialParity::Space; break;
    case V24_PARITY_ODD: line.parity = SerialParity::Odd; break;
    case V24_PARITY_MARK: line.parity = SerialParity::Mark; break;
    case V24_PARITY_EVEN: line.parity = SerialParity::Even; break;
    case V24_PARITY_NONE: line.parity = SerialParity::None; break;
    default: return V24_ERR_PARAM;
    }
    switch (stopBits) {
    case V24_ONE_STOP_BIT: line.stopBits = SerialStopBits::One; break;
    case V24_TWO_STOP_BITS: line.stopBits = SerialStopBits::Two; break;
    default: return V24_ERR_PARAM;
    }
    line.dsrDtrHandshake = (handshake & V24_HS_DSR_DTR) != 0;
    line.ctsRtsHandshake = (handshake & V24_HS_CTS_RTS) != 0;
    // XON/XOFF stays off whatever the flags ask.
    return rec->handle.SetLine(line) == 0 ? 0 : V24_ERR_PARAM;
}

uint16_t V24ClosePort(int16_t port)
{
    if (!InRange(port)) return V24_ERR_PARAM;
    T_V24_PORT& rec = g_ports[port];
    if (!rec.handle.IsOpen()) return V24_ERR_NOT_OPEN;
    // DTR and the purge need the port still open, so both come before Close.
    rec.handle.SetDtr(false);
    rec.handle.Purge();
    ++fwl::v24Purges;
    rec.handle.Close();  // restores the settings found at open
    rec.isOpen = 0;
    // Closing a port other than the current one leaves the current link usable.
    if (fwl::v24CurHandle == &rec.handle) fwl::v24CurHandle = nullptr;
    return 0;
}

// Returns 1 when the request is settled, with bytes or with an error, and 0 when the caller should
// ask again. A caller must therefore look at error before using the bytes.
uint32_t V24RdChars(int16_t port, uint8_t* buffer, uint32_t count, uint32_t* numberRead, int16_t* error)
{
    *error = 0;
    *numberRead = 0;
    T_V24_PORT* rec = Record(port);
    SerialStatus st;
    const int err = rec ? rec->handle.Status(st) : EBADF;
    if (err != 0 || !buffer) {
        g_lastSysError = static_cast<uint32_t>(err != 0 ? err : EINVAL);
        *error = static_cast<int16_t>(V24_ERR_SYSTEM);
        return 1;
    }
    rec->inQueue = st.inQueue;
    if (st.lineError) {
        *error = static_cast<int16_t>(V24_ERR_LINE);
        return 1;  // the queued bytes stay for the next call
    }
    // Takes nothing until the full count is queued: with 3 bytes waiting and 8 wanted, all 3 stay
    // in the queue.
    if (st.inQueue < count) return 0;
    const long n = rec->handle.Read(buffer, count);
    if (n >= 0) {
        *numberRead = static_cast<uint32_t>(n);
        return 1;
    }
    DebugOutput("*XX5*");
    DebugOutput("\n\rReadFile fails!");
    DebugOutput("*XX6*");
    rec->handle.Status(st);
    DebugOutput("*XX7*");
    return 0;
}

// Returns 0 while earlier output is still queued, and the caller then has to offer the block
// again; 1 means that the write was tried or that error is set.
uint32_t V24WrBlock(int16_t port, const uint8_t* bytes, uint32_t count, int16_t* error)
{
    *error = 0;
    T_V24_PORT* rec = Record(port);
    SerialStatus st;
    const int err = rec ? rec->handle.Status(st) : EBADF;
    if (err != 0) {
        g_lastSysError = static_cast<uint32_t>(err);
        *error = static_cast<int16_t>(V24_ERR_SYSTEM);
        return 1;
    }
    rec->outQueue = st.outQueue;
    if (st.lineError) {
        *error = static_cast<int16_t>(V24_ERR_LINE_OUT);
        return 1;
    }
    if (st.outQueue != 0) return 0;
    const long n = rec->handle.Write(bytes, count);
    if (n < 0) {
        // Write reports failure as a negative system error, stored here with its sign turned.
        g_lastSysError = static_cast<uint32_t>(-n);
        *error = static_cast<int16_t>(V24_ERR_SYSTEM);
    }
    return 1;
}

// Has no time limit: it returns once count bytes came or the port's status can no longer be read.
// Received bytes are echoed on the console.
uint16_t V24WaitChars(int16_t port, uint8_t* buffer, uint32_t count, uint32_t* numberReceived)
{
    T_V24_PORT* rec = Record(port);
    if (!rec || rec->isOpen == 0) return V24_ERR_NOT_OPEN;
    *numberReceived = 0;
    DebugOutput("Waiting for Character\n");
    while (*numberReceived < count) {
        SerialStatus st;
        if (rec->handle.Status(st) != 0) return V24_ERR_NOT_OPEN;  // the port went away
        if (st.inQueue == 0 && !st.lineError) {
            struct pollfd pfd {
                rec->handle.Fd(), POLLIN, 0
            };
            // Sleeps for at most 10 ms before the status is read again, which keeps the wait from
            // spinning and still notices a port that went away.
            poll(&pfd, 1, 10);
            continue;
        }
        if (st.inQueue == 0) continue;
        if (rec->handle.Read(buffer, 1) == 1) {
            fwl::GetConsole().Print(std::string(1, static_cast<char>(buffer[0])));
            ++*numberReceived;
        }
    }
    return 0;
}

// Reading clears the value, so a second call gives 0 unless something failed in between.
uint32_t V24GetLastError()
{
    const uint32_t e = g_lastSysError;
    g_lastSysError = 0;
    return e;
}

uint16_t OpenV24Link(int16_t port, T_BAUDRATE rate, uint8_t dataBits, uint32_t stopBits, uint32_t parity,
                     uint8_t handshake)
{
    const uint16_t result = V24OpenPort(port, rate, dataBits, stopBits, parity, handshake);
    // The port number is recorded only on success; a failed open leaves the previous one.
    if (result == 0) fwl::v24CurPort = port;
    return result;
}

uint16_t CloseV24Link()
{
    if (fwl::v24CurPort < 1 || fwl::v24CurPort > 4) return COMM_ERR_NOT_OPEN;
    const uint16_t result = V24ClosePort(fwl::v24CurPort);
    // Forgotten even when the close reports an error, so a repeated call gives COMM_ERR_NOT_OPEN.
    fwl::v24CurPort = 0;
    return result;
}

short C_SndHex::DrvInitV24(short port, T_BAUDRATE baud)
{
    // The link runs with 8 data bits, even parity, one stop bit and no handshake, and the other
    // end has to match.
    const uint16_t result = OpenV24Link(port, baud, 8, V24_ONE_STOP_BIT, V24_PARITY_EVEN, 0);
    if (result == 0) DrvInitializedF = DRV_V24;
    return static_cast<short>(result);
}

void C_SndHex::DrvCloseV24()
{
    // Does nothing while another driver or none is active, so repeated calls do no harm.
    if (DrvInitializedF != DRV_V24) return;
    CloseV24Link();
    DrvInitializedF = DRV_NONE;
}
