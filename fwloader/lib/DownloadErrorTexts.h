// Texts of the download-class codes that the library added for the console loader's error
// reporter (class heading "Error module CSndHex. " / "Fehler Modul CSndHex. ").
// The line's conversion (PRIu64) takes C_SndHex::HexErrorLine, the line of the first damaged
// record, a 64-bit count. 0x1004: found by the check before sending; 0x1005: found while the file
// was being sent (it changed or ended early after the check), when part of it had gone out.
#pragma once

#include <cinttypes>
#include <cstdint>

struct DownloadErrorText {
    uint16_t code;
    const char* english;
    const char* german;
};

inline constexpr DownloadErrorText kDownloadErrorTexts[] = {
    {0x1004, "Error: HEX file damaged in line %" PRIu64 "! Nothing was sent to the module.\n",
     "Fehler: HEX-Datei in Zeile %" PRIu64 " beschaedigt! Es wurde nichts zum Modul gesendet.\n"},
    {0x1005, "Error: HEX file damaged in line %" PRIu64 " while it was being sent! The download was aborted.\n",
     "Fehler: HEX-Datei in Zeile %" PRIu64 " beim Senden beschaedigt! Der Download wurde abgebrochen.\n"},
};
