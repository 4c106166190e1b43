#pragma once
// Qt's own translations (standard buttons, file dialogs) in the program's language.
#include <cstdint>

// Installs Qt's translation for the language of `languageIndex` (0 English ... 4 Spanish), in
// place of the one installed before. Returns false when Qt has none for it on this machine
// (Qt's English texts stay).
bool LoadQtTranslations(int32_t languageIndex);
