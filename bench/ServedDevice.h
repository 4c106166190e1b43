#pragma once
// A simulated device served on its HID socket with the program's link opened on it and the
// receive thread running, for one benchmark run; closed again when the object goes.
#include <cstdlib>
#include <memory>

#include "DevsimServer.h"
#include "link/C_thrrcv.h"
#include "link/HidTransport.h"

class ServedDevice {
public:
    explicit ServedDevice(qzsim::DeviceModel& model) : server_(model, qzsim::DevsimServer::DefaultSocketPath())
    {
        if (!server_.Start(nullptr)) {
            error_ = "simulator";
            return;
        }
        ::setenv("QZ_DEVSIM", server_.path().c_str(), 1);
        int error = 0;
        if (!UsbOpen(1, &error)) {
            error_ = "link";
            return;
        }
        receiver_ = std::make_unique<C_ThrRcv>(true);
        ReceiveThread = receiver_.get();
        receiver_->Resume();
    }
    ~ServedDevice()
    {
        UsbClose(0, nullptr);
        ReceiveThread = nullptr;
        receiver_.reset();
        server_.Stop();
        HidConnected = 0;
        ::unsetenv("QZ_DEVSIM");
    }
    ServedDevice(const ServedDevice&) = delete;
    ServedDevice& operator=(const ServedDevice&) = delete;

    // Null when the device is served and the link open, else what failed.
    const char* error() const { return error_; }

private:
    qzsim::DevsimServer server_;
    std::unique_ptr<C_ThrRcv> receiver_;
    const char* error_ = nullptr;
};
