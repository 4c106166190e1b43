/*
 * Simulates the device's flash, RAM and restarts behind a boot loader server. Install builds the
 * device under the model's lock and hooks it into the model; from then on reports reach Serve,
 * which hands loader frames to the server and turns its wish to leave into a link action. Finished
 * downloads come back through Stored, where marks left in RAM by earlier downloads decide whether
 * an image is programmed. Flash is the source of the firmware and loader versions: TakeIdentity
 * copies them into the profile, and Leave runs the application after a restart only if the
 * firmware record still checks out.
 */
#include "FirmwareDevice.h"

#include <cstring>
#include <string>

#include "DevsimBootLoader.h"
#include "MemoryMap.h"
#include "system/SystemService.h"

namespace qzsim {
namespace {

// Compares all 16 bytes, so the padding counts too: "QZ9 PrgFld" must be followed by six zeros. At
// most 15 characters are copied, which leaves the last byte zero.
bool MarkIs(const qzsim::MemorySpace& ram, uint32_t address, std::string_view text)
{
    const auto bytes = ram.Read(address, fwmap::kMarkSize);
    std::vector<uint8_t> want(fwmap::kMarkSize, 0);
    std::memcpy(want.data(), text.data(), std::min(text.size(), fwmap::kMarkSize - 1));
    return bytes == want;
}

// The boot loader of this device: whatever flash type a download names, its flash is the one
// of the memory map.
qzsim::BootLoaderServer::Options BootLoaderOptions()
{
    qzsim::BootLoaderServer::Options o;
    o.flash = [](uint8_t) { return qzsim::FlashLayout{0, fwmap::kFlashSize, fwmap::kSectorSize}; };
    return o;
}

// Wipes all four marks together, so a used or refused sequence cannot trigger again; the hooks
// must be downloaded anew.
void ClearMarks(qzsim::MemorySpace& ram)
{
    const std::vector<uint8_t> zero(fwmap::kMarkSize, 0);
    for (uint32_t a : {fwmap::kIntHookMark, fwmap::kJmpHookMark, fwmap::kPrgFldMark, fwmap::kIspProgMark})
        ram.Write(a, zero.data(), zero.size());
}

}  // namespace

FirmwareDevice::FirmwareDevice(DeviceModel& model, const FirmwareDeviceOptions& options)
    : options_(options), server_(std::make_shared<qzsim::BootLoaderServer>(BootLoaderOptions()))
{
    const DeviceProfile& p = model.profile();
    qzsim::MemorySpace& flash = server_->flash;
    // The build is 0 because the boot image has no field for it, nor for the date.
    fwmap::Version loader{p.loader.major, p.loader.minor, p.loader.patch, 0,
                          p.loader.day,   p.loader.month, p.loader.year};
    const auto boot = fwmap::MakeBootImage(loader);
    flash.Write(fwmap::kBootRegion, boot.data(), boot.size());
    if (options.firmware) {
        fwmap::Version fw{p.firmware.major, p.firmware.minor, p.firmware.patch, p.firmware.build,
                          p.firmware.day,   p.firmware.month, p.firmware.year};
        // A profile without an article number gets this default in flash, and TakeIdentity later
        // copies it into the profile.
        const auto record = fwmap::MakeFirmwareRecord(fw, p.articleCode.value_or(5300619));
        flash.Write(fwmap::kFirmwareRecord, record.data(), record.size());
    }
    std::vector<uint8_t> config(fwmap::kFlashConfigSize);
    // The seeded content goes in first, because the serial then overwrites four bytes at each of
    // two offsets, low byte first: 1234567 (0x12D687) becomes 87 D6 12 00.
    FillSeeded(config, p.memorySeed, 5, 0x21);
    for (uint32_t at : {fwmap::kFlashConfigValue1, fwmap::kFlashConfigValue2})
        for (int i = 0; i < 4; ++i) config[at + i] = uint8_t(options.serial >> (8 * i));
    flash.Write(fwmap::kFlashConfig, config.data(), config.size());
}

std::shared_ptr<FirmwareDevice> FirmwareDevice::Install(DeviceModel& model, const FirmwareDeviceOptions& options)
{
    return model.Locked([&](DeviceModel& m) {
        auto device = std::make_shared<FirmwareDevice>(m, options);
        std::weak_ptr<FirmwareDevice> weak = device;
        FirmwareDevice* raw = device.get();
        // The server belongs to the device, so a shared pointer in this callback would form a
        // cycle and neither would be freed. The raw pointer relies on the handlers below to hold
        // the device.
        raw->server_->onStored = [raw, &m](const qzsim::BootLoaderServer::Stored& s) { return raw->Stored(m, s); };
        // The handlers keep the device alive as long as the model.
        m.SetBootLoaderHandler(
            [device](DeviceModel& dm, const uint8_t* r, size_t n, Reply& reply) { device->Serve(dm, r, n, reply); });
        m.SetApplicationFrameHandler([device](DeviceModel& dm, const uint8_t* r, size_t n, Reply& reply) {
            // A frame that comes by this handler was received by the running application, so the
            // server must know that before Serve passes it the frame.
            device->server_->SetApplicationRunning(true);
            device->Serve(dm, r, n, reply);
        });
        m.SetLinkEndedHandler([device](DeviceModel&) { device->server_->LinkLost(); });
        // System commands restart the device through its boot loader.
        if (auto* system = m.Extension<SystemService>())
            system->SetRestart([raw](DeviceModel& dm) { return raw->Restart(dm); });
        const bool app = raw->FirmwareValid();
        raw->server_->SetApplicationRunning(app);
        // The model's mode and the server's application flag are set as opposites, here and in
        // Leave; change them together.
        m.bootLoaderMode() = !app;
        if (app) raw->TakeIdentity(m);
        // TakeIdentity refreshes the blocks as well, but it is skipped when the device starts in
        // its boot loader.
        m.RefreshVersionBlocks();
        return device;
    });
}

// Reads flash anew on each call, so an erased or reprogrammed record counts from the next restart
// on.
bool FirmwareDevice::FirmwareValid() const
{
    const auto record = server_->flash.Read(fwmap::kFirmwareRecord, fwmap::kFirmwareRecordSize);
    return fwmap::ReadFirmwareRecord(record.data(), record.size(), nullptr, nullptr);
}

// The two halves are independent: a record or image that fails its check leaves the profile's
// values as they were. The loader's build and date stay in any case, since the boot image holds
// just three version numbers.
void FirmwareDevice::TakeIdentity(DeviceModel& m)
{
    DeviceProfile& p = m.profile();
    const auto record = server_->flash.Read(fwmap::kFirmwareRecord, fwmap::kFirmwareRecordSize);
    fwmap::Version v;
    uint32_t article = 0;
    if (fwmap::ReadFirmwareRecord(record.data(), record.size(), &v, &article)) {
        p.firmware = SimVersion{v.major, v.minor, v.patch, v.build, v.day, v.month, v.year};
        p.articleCode = article;
    }
    const auto boot = server_->flash.Read(fwmap::kBootRegion, fwmap::kBootImageSize);
    if (fwmap::ReadBootImage(boot.data(), boot.size(), &v)) {
        p.loader.major = v.major;
        p.loader.minor = v.minor;
        p.loader.patch = v.patch;
    }
    m.RefreshVersionBlocks();
}

void FirmwareDevice::Serve(DeviceModel& m, const uint8_t* report, size_t size, Reply& reply)
{
    if (size < 1) return;
    // The program's status requests (and its other messages) are no loader frames.
    if (TakeApplicationMessage(*server_, reply)) return;
    // Byte 0 is the length of the frame that follows. It may not exceed the bytes received, nor
    // 63.
    const size_t n = report[0];
    if (n > size - 1 || n >= 64) return;  // a malformed report is no frame
    // One byte of the input report length is not data: 65 gives 64. A length of 0 or 1 falls back
    // to 64.
    const size_t reportData = m.profile().inputReportLength > 1 ? m.profile().inputReportLength - 1u : 64u;
    const auto frames = server_->OnFrame(report + 1, n);
    // Asked after OnFrame, since handling the frame can be what makes the server want to leave.
    const auto leave = server_->TakeLeave();
    // The answer before a restart leaves at once: the device is off the bus right after it.
    const auto delay =
        leave == qzsim::BootLoaderServer::Leave::None ? options_.answerDelay : std::chrono::milliseconds(0);
    for (const auto& frame : frames) {
        // A frame that does not fit with its length byte is dropped whole, not split. The others
        // are padded with zeros to the full report.
        if (frame.size() + 1 > reportData) continue;
        std::vector<uint8_t> in(reportData, 0);
        in[0] = uint8_t(frame.size());
        std::memcpy(in.data() + 1, frame.data(), frame.size());
        reply.Report(std::move(in), delay);
    }
    switch (leave) {
    case qzsim::BootLoaderServer::Leave::Restart: reply.linkAction() = Leave(m, server_->ApplicationRunning()); break;
    // Unplugging does not go through Leave, so RAM stays and the restart is not counted.
    case qzsim::BootLoaderServer::Leave::Unplug:
        reply.linkAction().unplug = true;
        reply.linkAction().replugAfter = std::chrono::milliseconds(0);
        break;
    case qzsim::BootLoaderServer::Leave::None: break;
    }
}

// toApplication is a wish: without a valid firmware record the device comes back in its boot
// loader. The caller must put the returned action on the link, as nothing here takes the device
// off the bus.
LinkAction FirmwareDevice::Leave(DeviceModel& m, bool toApplication)
{
    // RAM does not survive a restart, nor does a transfer of the boot loader; the application
    // runs only from a valid firmware.
    server_->ram.Erase();
    server_->LinkLost();
    ++restarts_;
    const bool app = toApplication && FirmwareValid();
    server_->SetApplicationRunning(app);
    m.bootLoaderMode() = !app;
    if (app) TakeIdentity(m);
    LinkAction a;
    a.unplug = true;
    a.replugAfter = options_.restartAway;
    return a;
}

LinkAction FirmwareDevice::Restart(DeviceModel& m) { return Leave(m, true); }

DeviceReadBack FirmwareDevice::ReadBack(DeviceModel& m)
{
    DeviceReadBack r;
    r.memoryArea3 = m.memoryArea(3);
    const qzsim::MemorySpace& flash = server_->flash;
    r.flashConfig = flash.Read(fwmap::kFlashConfig, fwmap::kFlashConfigSize);
    r.bootLoader = flash.Read(fwmap::kBootRegion, fwmap::kBootImageSize);
    // 0x80000 - 0x10000 = 0x70000 bytes, seven sectors. The versions below come from the profile,
    // so newly programmed firmware shows in them only after TakeIdentity has run.
    r.firmware = flash.Read(fwmap::kFirmwareRegion, fwmap::kFlashConfig - fwmap::kFirmwareRegion);
    r.firmwareVersion = m.profile().firmware;
    r.loaderVersion = m.profile().loader;
    r.logicMajor = m.profile().logicMajor;
    r.logicMinorTenths = m.profile().logicMinorTenths;
    return r;
}

// Runs for each stored download; 0 accepts it and another value is the reason for refusing it.
// IntHook, image and JmpHook arrive as separate downloads that just stay in RAM, until the PrgFld
// or ispProg mark turns up and the collected pieces are judged.
uint8_t FirmwareDevice::Stored(DeviceModel& m, const qzsim::BootLoaderServer::Stored& s)
{
    if (!s.hex || !s.ram) return 0;
    qzsim::MemorySpace& ram = server_->ram;
    if (MarkIs(ram, fwmap::kPrgFldMark, fwmap::kPrgFldText)) {
        const auto image = ram.Read(fwmap::kBootImageStaging, fwmap::kBootImageSize);
        const bool ready = MarkIs(ram, fwmap::kIntHookMark, fwmap::kIntHookText) &&
                           MarkIs(ram, fwmap::kJmpHookMark, fwmap::kJmpHookText) &&
                           fwmap::ReadBootImage(image.data(), image.size(), nullptr);
        // The verdict and the image copy are taken before this, as clearing removes the marks they
        // depend on. Clearing before the return makes a failed attempt start over too.
        ClearMarks(ram);
        if (!ready) return qzsim::kReasonParameters;
        server_->flash.Write(fwmap::kBootRegion, image.data(), image.size());
        // Flash must already hold the new image here, because the loader version is read back from
        // it.
        TakeIdentity(m);
        server_->StartApplication();  // the new boot loader starts
        return 0;
    }
    if (MarkIs(ram, fwmap::kIspProgMark, fwmap::kIspProgText)) {
        // The section's length is known only from its own header, so a full 64 KiB window is read.
        // A longer section fails the length check in ReadLogicData.
        const auto data = ram.Read(fwmap::kLogicStaging, 0x10000);
        uint8_t type = 0, major = 0, minor = 0;
        const bool valid = fwmap::ReadLogicData(data.data(), data.size(), &type, &major, &minor, nullptr) &&
                           type == uint8_t(m.parameters()[28]);
        ClearMarks(ram);
        if (!valid) return qzsim::kReasonParameters;
        // The logic version is kept in the profile alone and not in flash; Leave and TakeIdentity
        // do not touch it, so it outlasts a restart.
        m.profile().logicMajor = major;
        m.profile().logicMinorTenths = minor;
        m.RefreshVersionBlocks();
        server_->StartApplication();
        return 0;
    }
    return 0;
}

}  // namespace qzsim
