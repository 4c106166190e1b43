/*
 * Links a boot-loader server to a simulated device model. The installed handler first sorts out
 * messages of the application protocol, then hands the frame to the server, passes its answers on
 * as input reports and at last turns a pending leave into an unplug of the link. A second handler
 * ends an open transfer when the link ends.
 */
#include "DevsimBootLoader.h"

#include <algorithm>
#include <cstring>

namespace qzsim {

void AttachBootLoader(qzsim::DeviceModel& model, std::shared_ptr<BootLoaderServer> server,
                      const DevsimBootOptions& options)
{
    model.Locked([&](qzsim::DeviceModel& m) {
        m.SetBootLoaderHandler([server, options](qzsim::DeviceModel& dm, const uint8_t* report, size_t size,
                                                 qzsim::Reply& reply) {
            if (size < 1) return;
            if (TakeApplicationMessage(*server, reply)) return;
            const size_t n = report[0];
            // The size is at least 1 here, so size - 1 cannot wrap; it is the longest frame the
            // report can hold.
            if (n > size - 1 || n >= 64) return;  // a malformed report is no frame
            // A profile length of 0 or 1 falls back to 64. With 64 bytes an answer may have 63,
            // just enough for a 62-byte segment and its command byte.
            const size_t reportData = dm.profile().inputReportLength > 1 ? dm.profile().inputReportLength - 1u : 64u;
            for (const auto& frame : server->OnFrame(report + 1, n)) {
                if (frame.size() + 1 > reportData) continue;
                std::vector<uint8_t> in(reportData, 0);
                in[0] = static_cast<uint8_t>(frame.size());
                std::memcpy(in.data() + 1, frame.data(), frame.size());
                reply.Report(std::move(in), options.answerDelay);
            }
            // Asked only after the answers are passed on, since they belong to the frame that
            // caused the leave.
            switch (server->TakeLeave()) {
            case BootLoaderServer::Leave::Restart:
                reply.linkAction().unplug = true;
                reply.linkAction().replugAfter = options.restartAway;
                break;
            case BootLoaderServer::Leave::Unplug:
                reply.linkAction().unplug = true;
                reply.linkAction().replugAfter = std::chrono::milliseconds(0);
                break;
            case BootLoaderServer::Leave::None: break;
            }
        });
        m.SetLinkEndedHandler([server](qzsim::DeviceModel&) { server->LinkLost(); });
        return 0;
    });
}

bool TakeApplicationMessage(const BootLoaderServer& server, qzsim::Reply& reply)
{
    // Inside a transfer a segment's data may begin with the same bytes: it is the server's.
    const qzsim::SimMessage& m = reply.request();
    if (server.TransferOpen() || m.length < 3 || m.bytes[1] != qzsim::kStartMark) return false;
    if (qzsim::IsStatusRequest(m)) reply.Answer(nullptr, 0);
    return true;
}

void InstallBootLoader(qzsim::DeviceModel& model, std::shared_ptr<BootLoaderServer> server,
                       const DevsimBootOptions& options)
{
    // The handlers are set before the mode is switched on, so the switch itself leaves no gap
    // without them.
    AttachBootLoader(model, std::move(server), options);
    model.Locked([](qzsim::DeviceModel& m) { return m.bootLoaderMode() = true; });
}

}  // namespace qzsim
