// Exported interface of the firmware download library: the download class C_SndHex,
// its base C_VT_Xld and the enumerations the console loader passes in.
#pragma once

#include <cstdint>

#define FWLDR_API __attribute__((visibility("default")))

#pragma GCC visibility push(default)

// Transport protocol of a C_SndHex object; chooses the SDO client's channel.
enum T_PROTOCOL {
    PROT_CANOPEN = 1,
    PROT_CAN_ALTID = 2,
    PROT_V24 = 3,
    PROT_ETHERNET = 4,
    PROT_USB = 5,
};

// The transport driver that is open in this process.
enum T_DRV_INIT {
    DRV_NONE = 0,
    DRV_CAN_ISA = 1,
    DRV_CAN_DONGLE = 2,
    DRV_V24 = 3,
    DRV_ETHERNET = 4,
    DRV_USB = 5,
    DRV_CAN_PEAK = 6,
};

// Index into the serial port's table of rates (1 and 9 name no rate).
enum T_BAUDRATE {
    BAUD_110 = 0,
    BAUD_NONE_1 = 1,
    BAUD_300 = 2,
    BAUD_600 = 3,
    BAUD_1200 = 4,
    BAUD_2400 = 5,
    BAUD_4800 = 6,
    BAUD_9600 = 7,
    BAUD_19200 = 8,
    BAUD_NONE_9 = 9,
    BAUD_38400 = 10,
    BAUD_57600 = 11,
    BAUD_115200 = 12,
};

// Plain callback: receives a piece of a transfer (data, length or progress, end-of-data flag).
typedef short (*T_PLAIN_CALLBACK)(unsigned char* data, unsigned short* len, int* last, unsigned long reserved);

class C_SdoBase;

// Base of the download class and of the SDO client; CallBack hands a piece of a transfer
// and its progress to another object.
class FWLDR_API C_VT_Xld {
public:
    C_VT_Xld();
    C_VT_Xld(const C_VT_Xld& other);
    C_VT_Xld& operator=(const C_VT_Xld& other);
    virtual ~C_VT_Xld();

    virtual short CallBack(unsigned char* data, unsigned short* len, int* last, unsigned long reserved);

    // Set by the SDO client when the device answered with the application-start marker,
    // cleared by the USB receive thread once the device is back. Accessed atomically.
    int applStartFlag = 0;
    C_VT_Xld* owner = nullptr;
    T_PLAIN_CALLBACK plainCallback = nullptr;
    C_SdoBase* sdoClient = nullptr;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    short errorCode = 0;
};

struct SndHexRun;

// One object runs the boot loader's sequences: HEX download, BIN download, BIN upload.
class FWLDR_API C_SndHex : public C_VT_Xld {
public:
    C_SndHex(T_PROTOCOL protocol, unsigned char noTimeout, unsigned char fast);
    C_SndHex(const C_SndHex& other);
    C_SndHex& operator=(const C_SndHex& other);
    ~C_SndHex() override;

    short HexDownload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, unsigned short node, const char* file,
                      unsigned short flashStart, unsigned short flashType, unsigned short firstSector,
                      unsigned short lastSector, unsigned short mbSlot, int ram, int stayInLoader, unsigned short zorb5,
                      unsigned long rParam, int fileOffset, unsigned long byteCount, int blocking);
    short BinDownload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, short node, const char* file,
                      unsigned short flashStart, unsigned short flashType, unsigned short firstSector,
                      unsigned short lastSector, unsigned short mbSlot, unsigned short segment, unsigned short offset,
                      int ram, short mParam, int stayInLoader, unsigned short zorb5, unsigned long rParam,
                      int fileOffset, unsigned long byteCount, int blocking);
    short BinUpload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, short node, const char* file, unsigned short mbSlot,
                    unsigned short segment, unsigned short offset, unsigned long byteCount, int real, int stayInLoader,
                    unsigned short zorb5, unsigned long rParam, int blocking);

    short CallBack(unsigned char* data, unsigned short* len, int* last, unsigned long reserved) override;
    virtual int StatusBusy(short* error, unsigned long* count);

    // True while a sequence started in step mode (blocking 0) has not ended yet.
    bool SequenceRunning() const;

    // USB HID driver: opens the first device whose product string matches one candidate of the
    // pattern (groups in square brackets list alternative characters); 0 on success.
    static short DrvInitUsb(const char* namePattern);
    static void DrvCloseUsb();

    // Serial port COM1 to COM4 (port 1 to 4) at a rate of the table, 8 data bits, even parity,
    // one stop bit; 0, 0xC001 or 0xC002.
    static short DrvInitV24(short port, T_BAUDRATE baud);
    static void DrvCloseV24();
    // Ethernet: ICMP echo packets to the device at a dotted IPv4 address; 0 or 0xB001.
    static short DrvInitEthernet(char* ipAddress);
    static void DrvCloseEthernet();
    // CAN adapters: bind the adapter library, then open the adapter at a baud-rate index;
    // 0, 0xA003, 0xA005, 0xA006 or 0xA007.
    static short DrvInitCANDon(short baudId, unsigned short lptPort);
    static short DrvInitCANPeak(short baudId, unsigned short port);
    static short DrvInitCAN_ISA(short baudId, short irq, unsigned short ioAddress);
    static void DrvCloseCAN();

    // The transport driver that is open in this process.
    static T_DRV_INIT DrvInitializedF;
    // Line (from 1) of the first damaged record after a HEX download was refused with 0x1004.
    // A file that the library reads has up to 2^32 lines: the line is counted in 64 bits.
    static uint64_t HexErrorLine;

private:
    void HandleApplStrt();
    // Polls the running object of the sequence. Once it has finished: with a connectText, and while
    // the connect request is open, waits out a restart of the device's application and prints the
    // text; then restarts the timer and goes on to the next step.
    void NextStepWhenFinished(short* error, const char* connectText = nullptr);
    SndHexRun* run_;
};

#pragma GCC visibility pop
