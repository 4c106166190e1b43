/*
 * Lets the user pick the text language and puts it into force. FormActivate copies LanguageIndex
 * into the radio group at each show, so a cancelled choice is forgotten; BN_CloseClick copies the
 * choice back, loads Qt's translations for it and has Konfig.Cfg written, all before the dialog is
 * accepted.
 */
#include "main/UDlg_Language.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "texts/KonfigCfg.h"
#include "texts/Texts.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/QtTranslations.h"
#include "texts/ui/TRadioGroup.h"

TDlg_Language* Dlg_Language = nullptr;

const char* HelpFileName(int32_t languageIndex)
{
    return languageIndex == 1 ? "QZKonfig9HelpDt.html" : "QZKonfig9HelpEn.html";
}

TDlg_Language::TDlg_Language(QWidget* owner) : QDialog(owner)
{
    setObjectName("Dlg_Language");
    setWindowTitle("Dialog");
    setModal(true);
    L_Hint = new QLabel(this);
    L_Hint->setObjectName("L_Hint");
    L_Hint->setProperty("tag", 119);
    QFont bold = L_Hint->font();
    bold.setBold(true);
    L_Hint->setFont(bold);
    L_Hint->setWordWrap(true);
    RadioGroup1 = new TRadioGroup(this);
    RadioGroup1->setObjectName("RadioGroup1");
    // The item order is the language index: 0 English, 1 Deutsch. HelpFileName counts on 1 being
    // German, so further languages belong at the end.
    RadioGroup1->setItems({QStringLiteral("English"), QStringLiteral("Deutsch")});
    BN_Close = new QPushButton(this);
    BN_Close->setObjectName("BN_Close");
    BN_Close->setProperty("tag", 28);
    BN_Close->setDefault(true);
    BN_Cancel = new QPushButton(this);
    BN_Cancel->setObjectName("BN_Cancel");
    BN_Cancel->setProperty("tag", 29);
    connect(BN_Close, &QPushButton::clicked, this, [this] {
        BN_CloseClick();
        accept();
    });
    connect(BN_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_Hint);
    layout->addWidget(RadioGroup1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BN_Close);
    buttons->addWidget(BN_Cancel);
    layout->addLayout(buttons);
    resize(569, 322);
    FormCreate();
    MakeFixedDialog(this);
}

void TDlg_Language::FormCreate()
{
    setWindowTitle(WindowCaption(ToQString(DiskText(78, true))));
    LocalizeForm(this);
    // Comes after LocalizeForm, so this text stays whatever that call gave the label.
    L_Hint->setText(ToQString(SectionText(2, u"STAT_TXT", 120)));
}

void TDlg_Language::FormActivate()
{
    // With two items, an index of 2 or more gives -1: no item is marked, and BN_CloseClick then
    // leaves the language alone.
    RadioGroup1->setItemIndex(LanguageIndex < RadioGroup1->itemCount() ? LanguageIndex : -1);
}

void TDlg_Language::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TDlg_Language::BN_CloseClick()
{
    const int chosen = RadioGroup1->itemIndex();
    // No item chosen (a language the dialog does not offer is in force): keep it.
    if (chosen < 0 || chosen == LanguageIndex) return;
    // Changed first, because LoadQtTranslations is given the new value. FormCreate runs only in
    // the constructor, so this class does not set its own captions again.
    LanguageIndex = chosen;
    BuildTextFolder();
    LoadQtTranslations(LanguageIndex);
    WriteKonfigCfg();
}
