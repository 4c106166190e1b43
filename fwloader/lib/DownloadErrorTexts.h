// Texts of the download-class codes that the library added for the console loader's error
// reporter (class heading "Error module CSndHex. " / "Fehler Modul CSndHex. ").
// The line's conversion (PRIu64) takes C_SndHex::HexErrorLine, the line of the first damaged
// record, a 64-bit count. The file is read and checked once, before anything is sent, and what was
// checked is sent: a damaged record is always found before sending.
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
};
