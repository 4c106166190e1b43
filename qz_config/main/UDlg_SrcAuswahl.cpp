/*
 * Asks where data is loaded from or saved to, a CDX file or the device, and leaves the answer in
 * CurrentDataPath and FileDialogResult. SourceDialogMode has to be set before the dialog is shown:
 * FormActivate then resets the result and picks the folder and title that BN_FileClick uses for
 * the file dialog. A cancelled file dialog leaves CurrentDataPath as it was.
 */
#include "main/UDlg_SrcAuswahl.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/Texts.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"
#include "texts/ui/TRadioGroup.h"

// 0 loads, any other value saves. It is read at each show and again when File is clicked, so it
// must not change in between.
int32_t SourceDialogMode = 0;
// 1 once a file or the device was chosen, else 0. The File button accepts the dialog even when its
// file dialog was cancelled, so read this and not the dialog's own result.
int32_t FileDialogResult = 0;
TDlg_SrcAuswahl* Dlg_SrcAuswahl = nullptr;

namespace {
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int tag)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(name);
    b->setProperty("tag", tag);
    b->setMinimumSize(109, 40);
    b->setAutoDefault(false);
    return b;
}
}  // namespace

TDlg_SrcAuswahl::TDlg_SrcAuswahl(QWidget* owner) : QDialog(owner)
{
    setObjectName("Dlg_SrcAuswahl");
    setWindowTitle("Load Data from ...");
    setModal(true);
    BN_QZ_Talvo = MakeButton(this, "BN_QZ_Talvo", "&QZ_Talvo", 39);
    BN_QZ_Talvo->setEnabled(false);
    BN_Cancel = MakeButton(this, "BN_Cancel", "&Cancel", 29);
    BN_File = MakeButton(this, "BN_File", "&File", 40);
    RBG_UP_Nr = new TRadioGroup(this);
    RBG_UP_Nr->setObjectName("RBG_UP_Nr");
    RBG_UP_Nr->setTitle("UserParNr");
    RBG_UP_Nr->setItems({"0", "1"});
    RBG_UP_Nr->setItemIndex(0);
    connect(BN_QZ_Talvo, &QPushButton::clicked, this, [this] {
        BN_QZ_TalvoClick();
        accept();
    });
    connect(BN_File, &QPushButton::clicked, this, [this] {
        BN_FileClick();
        accept();
    });
    connect(BN_Cancel, &QPushButton::clicked, this, [this] { BN_CancelClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BN_QZ_Talvo);
    buttons->addWidget(BN_File);
    buttons->addWidget(BN_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(RBG_UP_Nr);
    resize(446, 208);
    FormCreate();
    MakeFixedDialog(this);
}

void TDlg_SrcAuswahl::FormCreate()
{
    LocalizeForm(this);
    RBG_UP_Nr->hide();
}

void TDlg_SrcAuswahl::FormActivate()
{
    FileDialogResult = 0;
    if (SourceDialogMode == 0) {
        // No separator is added, so AppFolder has to end with one. The folder is set anew at each
        // show.
        OpenDialogFolder = AppFolder + "CD_DATA";
        setWindowTitle(WindowCaption(ToQString(DiskText(153, false))));
    } else {
        SaveDialogFolder = AppFolder + "CD_DATA";
        setWindowTitle(WindowCaption(ToQString(DiskText(154, false))));
    }
}

void TDlg_SrcAuswahl::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TDlg_SrcAuswahl::done(int result)
{
    // accept and reject both end here, so the group is hidden again after each run if it was made
    // visible.
    RBG_UP_Nr->hide();
    QDialog::done(result);
}

void TDlg_SrcAuswahl::BN_FileClick()
{
    FileDialogRequest request;
    request.title = ToU16(windowTitle());
    request.filter = u"CDX (*.CDX *.cdx)";
    request.defaultExtension = "CDX";
    std::string path;
    if (SourceDialogMode == 0) {
        request.folder = OpenDialogFolder;
        const bool chosen = GetPrompts().OpenFileName(request, path);
        FileDialogResult = chosen ? 1 : 0;
        if (chosen) {
            CurrentDataPath.FilePath = path;
            CurrentDataPath.SourceKind = SOURCE_FILE;
        }
    } else {
        request.folder = SaveDialogFolder;
        // "NEWFILE" is a marker, not a path: the save dialog starts in the data folder with no
        // name. Any other non-empty value is offered as the name and brings its own folder.
        if (CurrentDataPath.FilePath == "NEWFILE") {
            request.fileName.clear();
            request.overwritePrompt = true;
        } else {
            request.fileName = CurrentDataPath.FilePath;
            // A file name of its own names its folder; without one the dialog starts in the data folder.
            if (!request.fileName.empty()) request.folder.clear();
            request.overwritePrompt = false;
        }
        if (GetPrompts().SaveFileName(request, path)) {
            CurrentDataPath.FilePath = path;
            CurrentDataPath.SourceKind = SOURCE_FILE;
            FileDialogResult = 1;
        } else {
            FileDialogResult = 0;
        }
    }
}

void TDlg_SrcAuswahl::BN_QZ_TalvoClick()
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    CurrentDataPath.FilePath.clear();
    // itemIndex is -1 when nothing is selected; without the max the cast would turn that into
    // 65535.
    CurrentDataPath.UserSetNumber = uint16_t(std::max(0, RBG_UP_Nr->itemIndex()));
    FileDialogResult = 1;
}

void TDlg_SrcAuswahl::BN_CancelClick() { reject(); }
