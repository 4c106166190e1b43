#pragma once
// Points the text lookups at the language files of the staged program folder (English).
#include <cstdlib>
#include <string>

#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"

inline void UseStagedTexts()
{
    const char* app = std::getenv("QZ_APP_DIR");
    SetAppFolder(app ? app : QZ_STAGED_APP_DIR);
    LanguageIndex = 0;
    BuildTextFolder();
}
