// Writes a picture of every form of the catalogue in every language, each visible page on its
// own, into one folder (<form>-<variant>[-<page>]-<LANGUAGE>.png), and lists what the layout
// check finds in them.
//
// Usage: qz_form_pictures <output folder>     (run under QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "formcheck/FormCatalogue.h"
#include "formcheck/LayoutCheck.h"

namespace {

// Letters and digits of any script and the underscore stay; each other character becomes one
// hyphen, so no space or path separator from a variant or page name reaches the file name: "a b/c"
// gives "a-b-c".
QString FileName(QString text)
{
    for (QChar& c : text)
        if (!c.isLetterOrNumber() && c != '_') c = '-';
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz_form_pictures <output folder>\n");
        return 2;
    }
    // The argument count is taken before Qt removes its own options, so "-platform offscreen"
    // would already fail it; the platform has to come from the environment.
    QApplication app(argc, argv);
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "qz_form_pictures: cannot create %s\n", argv[1]);
        return 1;
    }
    // A set QZ_APP_DIR wins over the built-in folder even when it is empty, because only a null
    // pointer selects the default.
    const char* staged = std::getenv("QZ_APP_DIR");
    int pictures = 0;
    int problems = 0;
    for (int language = 0; language < 5; ++language) {
        // The session lasts for one pass of the loop, so it ends before the next language starts,
        // and each window opened below is closed before that.
        FormSession session(staged ? staged : QZ_STAGED_APP_DIR, language);
        if (!session.ok()) {
            std::fprintf(stderr, "qz_form_pictures: the forms did not start in %s\n", kLanguageNames[language]);
            return 1;
        }
        for (const FormCase& c : FormCatalogue()) {
            QWidget* window = c.open();
            ForEachPage(window, [&](const QString& page) {
                QString name = c.form + '-' + c.variant + (page.isEmpty() ? QString() : '-' + page) + '-' +
                               QString::fromLatin1(kLanguageNames[language]);
                const QString path = folder.filePath(FileName(name) + QStringLiteral(".png"));
                if (window->grab().save(path))
                    ++pictures;
                else
                    std::fprintf(stderr, "qz_form_pictures: cannot write %s\n", qPrintable(path));
                const QString context = QString::fromLatin1(kLanguageNames[language]) + ", " + c.variant +
                                        (page.isEmpty() ? QString() : ", page " + page);
                for (const QString& p : CheckLayout(window, context)) {
                    std::printf("%s\n", qPrintable(p));
                    ++problems;
                }
            });
            c.close(window);
        }
    }
    std::printf("%d pictures in %s, %d layout problems\n", pictures, qPrintable(folder.absolutePath()), problems);
    // Layout problems alone decide between 0 and 3; 1 stands for a failed start or folder, 2 for
    // wrong usage.
    return problems == 0 ? 0 : 3;
}
