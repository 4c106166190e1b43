/*
 * Turns a 16-bit error code into console text in English or German. The top four bits select a
 * class, which supplies the heading, and the low twelve bits are a number that most classes look
 * up in a constant table. Numbers without an entry fall back to a general text, usually with the
 * number in it, so a code still yields a message. ErrorText builds that message, and
 * ErrorReportText frames it with a leading line end and the key prompt. No state is kept between
 * calls.
 */
#include "ErrorTexts.h"

#include "DownloadErrorTexts.h"

#include <cstdio>

namespace fwldr {

namespace {

// One table row. The number is the low twelve bits of a code, without its class, so the same
// number may occur in several tables. The texts carry their own line end, and callers add none.
struct NumberText {
    int number;
    const char* en;
    const char* de;
};

// The format must hold one conversion for an unsigned value, such as %x. Arguments of snprintf are
// not converted to suit the format, which is why each value type has its own helper.
std::string Format(const char* format, unsigned value)
{
    // Room for 159 characters and the terminator; snprintf cuts off a longer result instead of
    // writing past the end.
    char buf[160];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Counterpart for %d, used for the twelve-bit numbers.
std::string FormatInt(const char* format, int value)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// A text of the download library with its one 64-bit conversion (PRIu64).
std::string FormatLine(const char* format, uint64_t value)
{
    // The same limit of 159 characters applies here. A text without a conversion also works,
    // because surplus arguments are ignored.
    char buf[160];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Searches by number rather than by index because the tables have gaps: kSdo goes from 6 straight
// to 10. Returns nullptr when the number has no row, and callers use that to choose their
// fallback. The result points into the constant table and must not be freed.
const NumberText* Find(const NumberText* table, std::size_t n, int number)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (table[i].number == number) return &table[i];
    }
    return nullptr;
}

// Shared by the classes that need one table and one fallback. N is deduced from the array, so
// adding a row needs no other change. With otherHasNumber set, the fallback is used as a format
// and must contain one %d; otherwise it is copied as it stands.
template <std::size_t N>
std::string Lookup(const NumberText (&table)[N], int number, bool english, const char* otherEn, const char* otherDe,
                   bool otherHasNumber)
{
    if (const NumberText* t = Find(table, N, number)) return english ? t->en : t->de;
    const char* other = english ? otherEn : otherDe;
    return otherHasNumber ? FormatInt(other, number) : std::string(other);
}

// Searched before the texts added by the download library, so a number listed here takes
// precedence over an added one.
const NumberText kSndHex[] = {
    {1, "Error: Selected file not found\n", "Angegebene Datei nicht gefunden\n"},
    {2, "Error opening file\n", "Fehler beim Oeffnen der Datei\n"},
    {3, "Timeout! No answer from module!\n", "Timeout! Modul antwortet nicht mehr!\n"},
};

// Numbers missing below 52 are reported as internal errors with their number, and those from 52 on
// as unknown module errors. A new row above 51 therefore needs no change to that limit, since the
// table is searched first.
const NumberText kSdo[] = {
    {1, "ERROR on opening the logical channels\n", "Fehler beim Oeffnen der logischen Kanaele\n"},
    {2, "ERROR on opening the logical channels\n", "Fehler beim Oeffnen der logischen Kanaele\n"},
    {3, "ERROR: Communication to module is out of syncronisation! Please reset the module!\n",
     "Kommunikation zum Modul nicht mehr syncron! Bitte Modul Reset!\n"},
    {5, "ERROR: Abort command from the module received!\n", "Abbruch-Kommando von Modul empfangen\n"},
    {6, "ERROR: Abort command sent to the module\n", "Abbruch-Kommando zum Modul gesendet\n"},
    {10, "ERROR: Togglebit error detected!\n", "Toggle-Fehler erkannt!\n"},
    {33, "ERROR: Domain Up/Download not started!\n",
     "FEHLER: Domain Up/Download wurde gestartet, aber unvollsta*/ig parametrisiert!\n"},
    {34, "ERROR: Wrong parameters!\n", "FEHLER: FALSCHE PARAMETER!\n"},
    {35, "ERROR: Illegal index!\n", "FEHLER: UNGUELTIGER INDEX!\n"},
    {36, "ERROR: Illegal subindex! \n", "FEHLER: UNGUELTIGER SUB-INDEX! \n"},
    {37, "ERROR: Module could not be identified! \n", "FEHLER: KNOTENMODUL KONNTE KEINE DE IDENTIFIZIEREN! \n"},
    {38, "ERROR: OVERRUN on slave module detected! \n", "FEHLER: OVERRUN AUF DE ERKANNT! \n"},
    {39, "ERROR: Togglebit! \n", "FEHLER: TOGGLE-BIT FEHLER! \n"},
    {40, "ERROR on global CAN of the module! \n", "FEHLER AUF GLOBALEM CAN DES MODULS! \n"},
    {41, "ERROR on local CAN of the module! \n", "FEHLER AUF LOKALEM CAN DES MODULS! \n"},
    {42, "ERROR: Device doesn't respond! \n", "FEHLER: MODUL KONNTE KEINE QUITTUNG S*/EN! \n"},
    {43, "ERROR in programming the extension module! \n", "FEHLER BEIM PROGRAMMIEREN DES ERWEITERUNGSMODULS! \n"},
    {44, "ERROR erasing flash eeprom! \n", "FEHLER BEIM LOESCHEN DES FLASH-EEPROMS! \n"},
    {45, "ERROR: Binary file is greater than parameter \"Memory-Size! \"\n",
     "FEHLER: BITMAP groesser als der Parameter Memory-Size! \n"},
    {46, "ERROR: Illegal write-access on boot sector! \n", "FEHLER: Illegaler Schreibzugriff auf Bootsektor! \n"},
    {47, "ERROR on serial receive on the module!\n", "Fehler beim seriellen Empfangen auf dem Modul!\n"},
    {48, "ERROR: Flash-EEPROM at the programming area is not erased!\n",
     "FEHLER: Flash-EEPROM im zu programmierenden Bereich nicht geloescht!\n"},
    {49, "ERROR in communication to slave-module!\n", "FEHLER in der Kommunikation zum Slave-Modul!\n"},
    {50, "ERROR: Timeout in communication to slave-module!\n",
     "FEHLER: Timeout in der Kommunikation zum Slave-Modul!\n"},
    {51, "ERROR: No serial controller is found on the module!\n", "Kein erieller Baustein auf Modul gefunden!\n"},
};

// The one table whose fallback text does not show the number.
const NumberText kComm[] = {
    {1, "ERROR! Wrong parameters!\n", "Falsche Parameter!\n"},
    {2, "ERROR! Driver is not initialized\n", "Treiber nicht initialisiert\n"},
    {3, "ERROR sending data to module\n", "Fehler beim Senden\n"},
    {4, "ERROR: Send Timeout\n", "Fehler Sende-Timeout\n"},
    {5, "ERROR: Receive Timeout\n", "Fehler Empfangs-Timeout!\n"},
    {6, "ERROR: No timing obiject is initilized!\n", "Kein Timer-Objekt initialisiert!\n"},
    {7, "Receive ERROR!\n", "Fehler beim Empfangen!\n"},
    {8, "CRC-ERROR!\n", "CRC-Fehler!\n"},
};

// The acute accent of text 7 is written in the console's encoding.
const NumberText kCan[] = {
    {1, "ERROR opening the global CAN-channel!\n", "Fehler beim Oeffnen der CAN-Kanaele!\n"},
    {2, "ERROR on global CAN!\n", "Fehler auf globalem CAN!\n"},
    {3, "ERROR: Driver DLL not found!\n", "Treiber DLL nicht gefunden!\n"},
    {4, "ERROR: CAN not initialized!\n", "CAN nicht initialisiert!\n"},
    {5, "ERROR: Wrong parameters (CANOpenDevice)\n", "Falsche Uebergabeparameter (CANOpenDevice)\n"},
    {6, "ERROR on dynamical start of the NT-driver!\n", "Fehler beim dynamischen Starten des NT-Treibers!\n"},
    {7, "ERROR: Peak Dongel don\xC2\xB4t work on Windows 9x!!!\n",
     "FEHLER: Peak Dongel laeuft nicht unter Windows 9x!!!\n"},
};

// Belongs to class 11; number 8, for example, has no row and prints as "Errorcode 8".
const NumberText kEthernet[] = {
    {1, "Ethernet channel could not be opened!\n", "Ethernet-Channel kann nicht geoeffnet werden!\n"},
    {2, "Error on the ethernet line!\n", "Fehler auf Ethernet-Leitung!\n"},
    {3, "Driver DLL not found!\n", "Treiber DLL nicht gefunden!\n"},
    {4, "Ethernet not initialized!\n", "Ethernet nicht initialisiert!\n"},
    {5, "General driver error!\n", "Allgemeiner Treiberfehler!\n"},
    {6, "No winsocket available!\n", "Kein Winsocket verfuegbar!\n"},
    {7, "Error in the received ethernet frame!\n", "Fehler im empfangenen Ethernet-Frame!\n"},
};

// Belongs to class 12. Class 9 also concerns V24 but prints its bare number and does not use this
// table.
const NumberText kV24Driver[] = {
    {1, "V24 interface not exists!\n", "V24 Schnittstelle nicht vorhanden!\n"},
    {2, "Wrong parameters!\n", "Falsche Parameter!\n"},
    {3, "Internal Error! Driver not initialized!\n", "Interner Fehler! Treiber nicht initialisiert!\n"},
    {4, "Receive error!\n", "Fehler beim Empfangen!\n"},
    {5, "General driver error!\n", "Allgemeiner Treiberfehler!\n"},
    {6, "Send Error!\n", "Fehler beim Senden!\n"},
};

// Belongs to class 13, with rows for 1 to 12 without a gap.
const NumberText kUsb[] = {
    {1, "Error opening the USB-channel!\n", "Fehler beim Oeffnen des USB-Kanals!\n"},
    {2, "Wrong parameters!\n", "Falsche Parameter!\n"},
    {3, "Internal error! Driver not initialized!\n", "Interner Fehler! Treiber nicht initialisiert!\n"},
    {4, "Receive error!\n", "Fehler beim Empfangen!\n"},
    {5, "General driver error!\n", "Allgemeiner Treiberfehler!\n"},
    {6, "Send Error!\n", "Fehler beim Senden!\n"},
    {7, "Protocol error at receiving!\n", "Protokollfehler beim Empfangen!\n"},
    {8, "Protocol error at sending!\n", "Protokollfehler beim Senden!\n"},
    {9, "Send timeout!\n", "Timeout beim Senden!\n"},
    {10, "Device at USB not recognized! USB cable connected?\n", "Device wurde am USB nicht gefunden! USB gesteckt?\n"},
    {11, "Receive timeout!\n", "Timeout beim Empfangen!\n"},
    {12, "Error in receive thread!\n", "Fehler im Empfangsthread\n"},
};

// Numbers 2 and 4 have no row, so 0xF002 gives the heading followed by "Errorcode 2".
const NumberText kApplication[] = {
    {1, "File not found!\n", "Datei nicht gefunden!\n"},
    {3, "Illegal file format!\n", "Falsches Datei-Format!\n"},
    {5, "Configuration file not found!\n", "Konfigurationsdatei nicht gefunden!\n"},
    {6, "Error in configuration file!\n", "Fehler in der Konfigurationsdatei!\n"},
    {7, "Wrong parameters!\n", "Falsche Parameter!\n"},
};

}  // namespace

// For 0x2021 the class is 2 and the number is 0x21, that is 33, which gives "Error module
// CSDOMAST. ERROR: Domain Up/Download not started!". The argument hexErrorLine matters only for
// the added texts of class 1 and is ignored elsewhere.
std::string ErrorText(uint16_t code, bool english, uint64_t hexErrorLine)
{
    // The code is unsigned, so the shift leaves 0 to 15 and the mask below leaves 0 to 4095.
    const int cls = code >> 12;
    const int number = code & 0x0FFF;
    auto pick = [english](const char* en, const char* de) { return std::string(english ? en : de); };
    switch (cls) {
    case 0:
        // Only number 1 has a text of its own in class 0. Code 0 is not treated as success: it
        // prints as a general error with number 0.
        if (number == 1) {
            return pick("ERROR: USB Download needs Windows2000 / XP!\n",
                        "FEHLER: USB Download benoetigt Windows2000 / XP!\n");
        }
        return FormatInt(english ? "General Error ErrorClass 0, Fehlercode: %d\n"
                                 : "Allgemeiner Fehler ErrorClass 0, Fehlercode: %d\n",
                         number);
    // Tries two tables in turn before the fallback, so it calls Find directly; Lookup would
    // already return its fallback after the first miss.
    case 1: {
        std::string text = pick("Error module CSndHex. ", "Fehler Modul CSndHex. ");
        if (const NumberText* t = Find(kSndHex, std::size(kSndHex), number)) {
            text += english ? t->en : t->de;
            return text;
        }
        // Codes that the download library added, with their own texts.
        for (const DownloadErrorText& added : kDownloadErrorTexts) {
            // Compares the whole code, not just the number, so an added entry can match only if
            // its code includes class 1 in the top bits. The text serves as a format that receives
            // the line number.
            if (added.code == code) return text + FormatLine(english ? added.english : added.german, hexErrorLine);
        }
        // A number the download module does not produce: the heading and the
        // plain code, so that the line is complete.
        return text + FormatInt(english ? "Errorcode %d\n" : "Fehlercode %d\n", number);
    }
    case 2: {
        std::string text = pick("Error module CSDOMAST. ", "Fehler Modul CSDOMAST. ");
        if (const NumberText* t = Find(kSdo, std::size(kSdo), number)) return text + (english ? t->en : t->de);
        // Reached only when the table has no row. Number 60 gives the unknown module error without
        // its number, while a gap such as 4 goes on to the next line and prints "Internal ERROR!
        // 4".
        if (number >= 52) return text + pick("Unknown module error!\n", "Unbekannter Modul-Fehler!\n");
        return text + FormatInt(english ? "Internal ERROR! %d\n" : "Interner Fehler! %d\n", number);
    }
    // The false keeps the fallback from being used as a format, as it has no place for a number:
    // 0x8009 prints "ERROR C_COMM! Internal ERROR!".
    case 8:
        return pick("ERROR C_COMM! ", "Fehler C_COMM! ") +
               Lookup(kComm, number, english, "Internal ERROR!\n", "Intener Fehler!\n", false);
    // There is no table for this class, so 0x9005 simply prints its number 5.
    case 9:
        return FormatInt(english ? "ERROR V24-Class! Errorcode: %d\n" : "Fehler V24-Klasse! Fehlercode: %d\n", number);
    // Classes from 10 up appear as a letter in hexadecimal codes: 0xA003 is class 10, number 3,
    // the missing driver DLL.
    case 10:
        return pick("ERROR CAN-Class! ", "Fehler CAN-Klasse! ") +
               Lookup(kCan, number, english, "Errorcode %d\n", "Fehlercode %d\n", true);
    case 11:
        return pick("ERROR Ethernet-driver! ", "Fehler Ethernet-Treiber! ") +
               Lookup(kEthernet, number, english, "Errorcode %d\n", "Fehlercode %d\n", true);
    case 12:
        return pick("Error V24-Treiber! ", "Fehler V24-Treiber! ") +
               Lookup(kV24Driver, number, english, "Errorcode %d\n", "Fehlercode %d\n", true);
    case 13:
        return pick("Error USB! ", "Fehler USB! ") +
               Lookup(kUsb, number, english, "Errorcode %d\n", "Fehlercode %d\n", true);
    case 15:
        return pick("Error application module! ", "Fehler Anwendungs-Modul! ") +
               Lookup(kApplication, number, english, "Errorcode %d\n", "Fehlercode %d\n", true);
    // Classes 3 to 7 and 14 end here. The whole code is printed in hexadecimal, class digit
    // included, so 0x3005 appears as "Unknown Errorcode 3005".
    default: return Format(english ? "Unknown Errorcode %x\n" : "Unbekannter Fehlercode %x\n", code);
    }
}

std::string ErrorReportText(uint16_t code, bool english, uint64_t hexErrorLine)
{
    // Appended piece by piece: a text put in front of a returned string (operator+) makes GCC 12
    // warn of an overlapping copy that cannot happen.
    std::string text = "\n";
    // The table texts end with a line end, which puts the prompt that follows on a line of its
    // own.
    text += ErrorText(code, english, hexErrorLine);
    text += english ? "Please press any key!\n" : "Bitte Taste druecken\n";
    return text;
}

}  // namespace fwldr
