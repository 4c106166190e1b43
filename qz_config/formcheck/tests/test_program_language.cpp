// The program speaks its language in what Qt draws itself (standard buttons of message boxes),
// in the titles of message boxes that name none, and its window captions show no accelerator
// marks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

#include "formcheck/FormCatalogue.h"
#include "testsupport/QtTestApp.h"
#include "texts/Texts.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/QtTranslations.h"

namespace {

std::string StagedAppDir()
{
    const char* staged = std::getenv("QZ_APP_DIR");
    return staged ? staged : QZ_STAGED_APP_DIR;
}

struct SeenBox {
    QString title;
    QStringList buttons;
};

// Shows a question through the program's own prompts and reads the box while it is open.
SeenBox AskYesNoCancel(MsgResult* answer)
{
    SeenBox seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.title = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    QtPrompts prompts;
    *answer = prompts.MessageBox(MsgKind::Question, u"", u"?", MsgButtons::YesNoCancel);
    return seen;
}

TEST(ProgramLanguage, MessageBoxSpeaksGermanInAGermanProgram)
{
    TestApp();
    FormSession session(StagedAppDir(), 1);
    ASSERT_TRUE(session.ok());
    MsgResult answer = MsgResult::Cancel;
    const SeenBox seen = AskYesNoCancel(&answer);
    EXPECT_EQ(answer, MsgResult::No);
    EXPECT_EQ(seen.title, QStringLiteral("Bestätigung"));
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("&Ja"))) << seen.buttons.join(',').toStdString();
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("&Nein"))) << seen.buttons.join(',').toStdString();
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Abbrechen"))) << seen.buttons.join(',').toStdString();
}

TEST(ProgramLanguage, BackToEnglishAfterTheLanguageChanged)
{
    TestApp();
    ASSERT_TRUE(LoadQtTranslations(1));
    LoadQtTranslations(0);
    MsgResult answer = MsgResult::Cancel;
    const SeenBox seen = AskYesNoCancel(&answer);
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("&Yes"))) << seen.buttons.join(',').toStdString();
}

TEST(ProgramLanguage, CaptionsLoseTheirAcceleratorMarks)
{
    const struct {
        const char* text;
        const char* caption;
    } cases[] = {
        {"System &info", "System info"},
        {"言語(L)", "言語"},
        {"ファイル(&F)", "ファイル"},
        {"設定（S） / QZ", "設定 / QZ"},
        {"R&&D", "R&D"},
        {"Output (A)", "Output (A)"},  // a letter in brackets after a Latin word is text
        {"Trailing &", "Trailing "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowCaption(QString::fromUtf8(c.text)), QString::fromUtf8(c.caption)) << c.text;
}

}  // namespace
