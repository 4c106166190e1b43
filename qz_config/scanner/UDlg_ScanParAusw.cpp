/*
 * Lets the user pick a set file for one of the device's user sets, or a user set to clear, and
 * then carries the choice out. The button handlers only write to CurrentDataPath. Once the modal
 * dialog has closed, ScannerParameterDialog reads SourceKind from it: SOURCE_FILE means load and
 * write, SOURCE_DEVICE means clear, SOURCE_NONE means do nothing. ScannerNames must be filled
 * before the dialog is shown, because its last two entries become the user set lines.
 */
#include "scanner/UDlg_ScanParAusw.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "config/ConfigState.h"
#include "scanner/ScannerSetTransfer.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"

TDlg_ScanParAusw* Dlg_ScanParAusw = nullptr;

namespace {

QPushButton* Button(QWidget* owner, const char* name, const char* caption, int tag)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), owner);
    b->setObjectName(name);
    // Tag and text number must agree: the button with tag 179 is expected to show DiskText 179.
    b->setProperty("tag", tag);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could start a load
    // or a clear.
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(QWidget* owner, const char* name, const char* caption)
{
    auto* l = new QLabel(QString::fromLatin1(caption), owner);
    l->setObjectName(name);
    return l;
}

}  // namespace

TDlg_ScanParAusw::TDlg_ScanParAusw(QWidget* owner) : QDialog(owner)
{
    setObjectName("Dlg_ScanParAusw");
    setWindowTitle("Load Scannerparameter ...");
    setModal(true);
    BN_Scanner0 = Button(this, "BN_Scanner0", "Load Parameter &0", 179);
    BN_Scanner1 = Button(this, "BN_Scanner1", "Load Parameter &1", 180);
    BN_Cancel = Button(this, "BN_Cancel", "&Cancel", 29);
    BN_ClrScanner0 = Button(this, "BN_ClrScanner0", "Clear Parameter 0", 184);
    BN_ClrScanner1 = Button(this, "BN_ClrScanner1", "Clear Parameter 1", 185);
    GroupBox1 = new QGroupBox(QStringLiteral("Current User Scanner"), this);
    GroupBox1->setObjectName("GroupBox1");
    Label1 = Label(GroupBox1, "Label1", "USER_0:");
    L_User_0 = Label(GroupBox1, "L_User_0", "L_User_0");
    Label3 = Label(GroupBox1, "Label3", "USER_1:");
    L_User_1 = Label(GroupBox1, "L_User_1", "L_User_1");

    // Every button ends the dialog once its handler is done, also after a cancelled open
    // dialog or a No; the close box and Escape count as Cancel.
    auto bind = [this](QPushButton* b, void (TDlg_ScanParAusw::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] {
            (this->*handler)();
            accept();
        });
    };
    bind(BN_Scanner0, &TDlg_ScanParAusw::BN_Scanner0Click);
    bind(BN_Scanner1, &TDlg_ScanParAusw::BN_Scanner1Click);
    bind(BN_ClrScanner0, &TDlg_ScanParAusw::BN_ClrScanner0Click);
    bind(BN_ClrScanner1, &TDlg_ScanParAusw::BN_ClrScanner1Click);
    connect(BN_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load buttons on top, clear buttons beneath, Cancel to their right between the rows, the
    // user sets below.
    auto* grid = new QGridLayout(this);
    grid->addWidget(BN_Scanner0, 0, 0);
    grid->addWidget(BN_Scanner1, 0, 1);
    grid->addWidget(BN_ClrScanner0, 1, 0);
    grid->addWidget(BN_ClrScanner1, 1, 1);
    grid->addWidget(BN_Cancel, 0, 2, 2, 1, Qt::AlignVCenter);
    grid->addWidget(GroupBox1, 2, 0, 1, 3);
    auto* users = new QGridLayout(GroupBox1);
    users->addWidget(Label1, 0, 0);
    users->addWidget(L_User_0, 0, 1);
    users->addWidget(Label3, 1, 0);
    users->addWidget(L_User_1, 1, 1);
    users->setColumnStretch(1, 1);
    resize(362, 296);
    // Comes last, so that the form handed on for its texts and fixed size already has its widgets
    // and layout.
    FormCreate();
}

void TDlg_ScanParAusw::FormCreate()
{
    LocalizeForm(this);
    MakeFixedDialog(this);
}

void TDlg_ScanParAusw::FormActivate()
{
    openFolder_ = AppFolder + "CD_DATA";
    setWindowTitle(WindowCaption(ToQString(DiskText(181, false))));
    // The user sets are the last two names: of four entries, 2 and 3. The size is tested before
    // the subtraction because n - 2 would wrap around for a shorter list; a missing name leaves
    // its line empty.
    const size_t n = ScannerNames.size();
    L_User_0->setText(n >= 2 ? ToQString(ScannerNames[n - 2]) : QString());
    L_User_1->setText(n >= 1 ? ToQString(ScannerNames[n - 1]) : QString());
}

// The same dialog object is run again for each command, so the names are taken afresh at every
// showing.
void TDlg_ScanParAusw::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TDlg_ScanParAusw::ChooseFile(uint16_t userSet)
{
    FileDialogRequest request;
    request.folder = openFolder_;
    request.filter = u"SP (*.SP *.sp)";  // set files are found whatever the case of ".SP"
    request.defaultExtension = "SP";
    std::string path;
    // Cancelling leaves CurrentDataPath untouched, so SourceKind keeps the SOURCE_NONE set before
    // the dialog opened.
    if (!GetPrompts().OpenFileName(request, path)) return;
    CurrentDataPath.FilePath = path;
    CurrentDataPath.SourceKind = SOURCE_FILE;
    CurrentDataPath.UserSetNumber = userSet;
}

void TDlg_ScanParAusw::ConfirmClear(uint16_t userSet)
{
    if (GetPrompts().MessageBox(MsgKind::Question, u"", DiskText(186, false), MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // With no file involved, SOURCE_DEVICE stands for the clear request here; FilePath keeps its
    // old value.
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    CurrentDataPath.UserSetNumber = userSet;
}

void ScannerParameterDialog()
{
    // This reset must come before the dialog: a finished load leaves SOURCE_DEVICE behind, and a
    // Cancel would then be taken for a confirmed clear.
    CurrentDataPath.SourceKind = SOURCE_NONE;
    CurrentDataPath.UserSetNumber = 0;
    // The result of exec is of no use here, since a No or a cancelled open dialog also ends in
    // accept.
    if (Dlg_ScanParAusw) Dlg_ScanParAusw->exec();
    if (CurrentDataPath.SourceKind == SOURCE_FILE) {
        // Checked before the file is read or the device is written: a base name of 15 characters
        // passes, one of 16 is refused.
        if (!ExtractBaseName()) {
            GetPrompts().MessageBox(MsgKind::Information, u"", SectionText(38, u"ERR_HOST", 80), MsgButtons::Ok);
            return;
        }
        // A failed load leaves ScannerSet all zero, so going on would write zeros into the user
        // set.
        if (!LoadScannerFile(&GlobalErrorInfo)) return;
        // The else branch below is not reached by this; it makes the device the data source for
        // the next scanner list.
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        StoreScannerSet(0, &GlobalErrorInfo);
    } else if (CurrentDataPath.SourceKind == SOURCE_DEVICE) {
        StoreScannerSet(1, &GlobalErrorInfo);
    }
}
