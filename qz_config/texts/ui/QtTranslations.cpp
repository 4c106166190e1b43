/*
 * Swaps the single translator that serves Qt's own texts: the installed one is removed first, then
 * the new language's file is loaded and installed.
 */
#include "texts/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

bool LoadQtTranslations(int32_t languageIndex)
{
    // The language folders' order: English, German, Japanese, Italian, Spanish.
    static const char* const kLocales[] = {"en", "de", "ja", "it", "es"};
    // QCoreApplication does not take ownership, so the translator must be kept alive here while it
    // is installed.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (languageIndex < 0 || languageIndex > 4 || !QCoreApplication::instance()) return false;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Index 1, for example, loads "qtbase_de".
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromLatin1(kLocales[languageIndex]), folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}
