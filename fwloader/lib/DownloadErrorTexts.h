// Texts of the download-class codes that the library added for the console loader's error
// reporter (class heading "Error module CSndHex. " / "Fehler Modul CSndHex. ").
// %d takes C_SndHex::HexErrorLine, the line of the first damaged record.
#pragma once

#include <cstdint>

struct DownloadErrorText {
    uint16_t code;
    const char* english;
    const char* german;
};

inline constexpr DownloadErrorText kDownloadErrorTexts[] = {
    {0x1004, "Error: HEX file damaged in line %d! Nothing was sent to the module.\n",
     "Fehler: HEX-Datei in Zeile %d beschaedigt! Es wurde nichts zum Modul gesendet.\n"},
};
