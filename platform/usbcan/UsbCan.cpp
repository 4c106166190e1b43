/*
 * Exports the C calls of the adapter library and forwards them to one process-wide backend,
 * g_adapter. UsbCanInit picks the simulated bus or SocketCAN from the environment and must succeed
 * before the other calls reach a backend; until then, and after UsbCanClose, they report
 * USBCAN_NOT_READY.
 */
#include "UsbCan.h"

#include <cstdlib>

#include "CanBusPacket.h"
#include "UsbCanBackend.h"

namespace qzplatform::usbcan {

// Each field is stored as its value less one. For 0x0014 the prescaler is 1, tseg1 5 and tseg2 2,
// so 16000000 / (2 * 1 * 8) gives 1000000 bit/s.
uint32_t BitRateOfTiming(uint16_t timing)
{
    const uint32_t prescaler = ((timing >> 8) & 0x3F) + 1u;
    const uint32_t tseg1 = (timing & 0x0F) + 1u;
    const uint32_t tseg2 = ((timing >> 4) & 0x07) + 1u;
    return 16000000u / (2u * prescaler * (1u + tseg1 + tseg2));
}

}  // namespace qzplatform::usbcan

namespace {
std::unique_ptr<qzplatform::usbcan::Backend> g_adapter;
}

extern "C" {

uint32_t UsbCanClose(void)
{
    if (!g_adapter) return USBCAN_NOT_READY;
    g_adapter.reset();
    return 0;
}

uint32_t UsbCanInit(uint16_t timing, int32_t)
{
    // The old backend closes its socket before the new one opens; if opening fails, the adapter
    // stays uninitialised.
    g_adapter.reset();
    if (const char* bus = std::getenv(qzsim::kCanBusSocketVariable); bus && *bus) {
        g_adapter = qzplatform::usbcan::OpenSimulatedBus(bus, qzplatform::usbcan::BitRateOfTiming(timing));
    } else {
        const char* name = std::getenv("QZ_CAN_INTERFACE");
        g_adapter = qzplatform::usbcan::OpenSocketCan(name && *name ? name : "can0");
    }
    return g_adapter ? 0 : USBCAN_NOT_READY;
}

uint32_t UsbCanRead(UsbCanFrame* frame)
{
    if (!g_adapter) return USBCAN_NOT_READY | USBCAN_QUEUE_EMPTY;
    return g_adapter->Read(*frame);
}

uint32_t UsbCanStatus(void) { return g_adapter ? g_adapter->Status() : USBCAN_NOT_READY | USBCAN_QUEUE_EMPTY; }

uint32_t UsbCanWrite(const UsbCanFrame* frame)
{
    if (!g_adapter) return USBCAN_NOT_READY;
    return g_adapter->Write(*frame);
}

}  // extern "C"
