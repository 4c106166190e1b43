/*
 * Builds a grid of caption and value labels and fills the values whenever the dialog is shown. The
 * constructor creates the labels before it localizes them, and showEvent leads to FormActivate,
 * which queries the device. Four rows come from shared identity values through
 * FillSystemInfoLabels, the family row from a separately read info block, and the last two from
 * module globals. A failed info block therefore costs only the family row.
 */
#include "main/UDlg_SystemInfo.h"

#include <QGridLayout>
#include <QLabel>

#include "link/DeviceCommands.h"
#include "link/DeviceIdentity.h"
#include "main/MainState.h"
#include "main/ProgramPictures.h"
#include "texts/Conversions.h"
#include "texts/Texts.h"
#include "texts/ui/FormFit.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtPrompts.h"

TDlg_SystemInfo* Dlg_SystemInfo = nullptr;

namespace {
// The parent owns the label. A tag of 0 means none: the property is then not set at all, as for
// the value labels, whose text comes from the device.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int tag = 0)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(name);
    if (tag) l->setProperty("tag", tag);
    return l;
}
}  // namespace

TDlg_SystemInfo::TDlg_SystemInfo(QWidget* owner) : QDialog(owner)
{
    setObjectName("Dlg_SystemInfo");
    setWindowTitle("Info");
    setModal(true);
    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setPixmap(ProgramIconPicture().scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Label3 = MakeLabel(this, "Label3", "QZ Talvo9 System Info");
    QFont title = Label3->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.3);
    Label3->setFont(title);
    Label1 = MakeLabel(this, "Label1", "xQZ Talvo9 Family", 430);
    L_QZR9_Family = MakeLabel(this, "L_QZR9_Family", "");
    Label2 = MakeLabel(this, "Label2", "xFSW Version", 92);
    L_FirmSoftwareVersion = MakeLabel(this, "L_FirmSoftwareVersion", "");
    Label37 = MakeLabel(this, "Label37", "xFirmld Version", 300);
    L_FirmLoaderVersion = MakeLabel(this, "L_FirmLoaderVersion", "");
    Label49 = MakeLabel(this, "Label49", "Control Unit ID", 346);
    L_QZR9_ArticleNr = MakeLabel(this, "L_QZR9_ArticleNr", "");
    Label47 = MakeLabel(this, "Label47", "Scanner ID", 347);
    L_Scanner_ArticleNr = MakeLabel(this, "L_Scanner_ArticleNr", "");
    Label43 = MakeLabel(this, "Label43", "xIO-Module:", 437);
    L_IO_Module = MakeLabel(this, "L_IO_Module", "");
    Label4 = MakeLabel(this, "Label4", "TPS1-Profinet:");
    L_TPS1_Version = MakeLabel(this, "L_TPS1_Version", "");
    auto* grid = new QGridLayout(this);
    grid->addWidget(ProgramIcon, 0, 0);
    grid->addWidget(Label3, 0, 1);
    QLabel* rows[][2] = {{Label1, L_QZR9_Family},     {Label2, L_FirmSoftwareVersion}, {Label37, L_FirmLoaderVersion},
                         {Label49, L_QZR9_ArticleNr}, {Label47, L_Scanner_ArticleNr},  {Label43, L_IO_Module},
                         {Label4, L_TPS1_Version}};
    // Grid row 0 holds the icon and the title, so entry i goes to row i + 1. The bound must match
    // the number of entries in rows.
    for (int i = 0; i < 7; ++i) {
        grid->addWidget(rows[i][0], i + 1, 0);
        grid->addWidget(rows[i][1], i + 1, 1);
    }
    resize(434, 275);
    // Runs once every label exists and has its name and tag, so that LocalizeForm is given the
    // complete form.
    FormCreate();
    MakeFixedDialog(this);
}

void TDlg_SystemInfo::FormCreate()
{
    setWindowTitle(WindowCaption(ToQString(DiskText(429, false))));
    LocalizeForm(this);
}

void TDlg_SystemInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void FillSystemInfoLabels(TDlg_SystemInfo* d)
{
    // Without an identity the four labels are emptied, so that text from an earlier showing does
    // not remain. The other rows are left to FormActivate.
    if (!DeviceIdentified) {
        d->L_FirmSoftwareVersion->clear();
        d->L_FirmLoaderVersion->clear();
        d->L_QZR9_ArticleNr->clear();
        d->L_Scanner_ArticleNr->clear();
        return;
    }
    d->L_FirmSoftwareVersion->setText(ToQString(FormatVersion(DeviceFirmwareVersion)));
    d->L_FirmLoaderVersion->setText(ToQString(FormatVersion(DeviceLoaderVersion)));
    // Cuts the name to at most kDeviceNameLength bytes; a shorter or empty name passes unchanged.
    const std::string name = DeviceName.substr(0, kDeviceNameLength);
    // One pass of substitution: a "%" in the device's texts stays as it is.
    d->L_QZR9_ArticleNr->setText(
        QString("%1 / %2 / %3 / %4")
            .arg(QString::fromStdString(ControlUnitIdNumbers[0]), QString::fromStdString(ControlUnitIdNumbers[1]),
                 ToQString(AnsiToWide(name)),
                 QString::asprintf("L%d.%02d", int(DeviceHwRevision[0]), int(DeviceHwRevision[1]) * 10)));
    d->L_Scanner_ArticleNr->setText(
        QString("%1 / %2 ")
            .arg(QString::fromStdString(ScannerIdNumbers[0]), QString::fromStdString(ScannerIdNumbers[1])));
}

void TDlg_SystemInfo::FormActivate()
{
    ErrorInfo error{};
    // The flag is only ever set here. After a failed read it keeps its former value, so a device
    // identified earlier still has its stored values shown.
    if (ReadDeviceIdentity(&error)) DeviceIdentified = 1;
    FillSystemInfoLabels(this);
    L_IO_Module->setText(ToQString(GetIoModuleText(uint8_t(IoModuleFlags))));
    uint8_t block[59] = {};
    // Tried whether or not the identity could be read; the result decides between the family text
    // and the dashes.
    if (ReadInfoBlock(0, block, &error)) {
        // the family text from payload byte 17 to its first zero byte
        std::string family;
        // The bound ends the text after 42 characters (bytes 17 to 58) when the block holds no
        // zero byte there. A zero at byte 17 gives an empty family.
        for (int i = 17; i < 59 && block[i] != 0; ++i) family += char(block[i]);
        L_QZR9_Family->setText(ToQString(AnsiToWide(family)));
    } else {
        L_QZR9_Family->setText(QStringLiteral("----------"));
    }
    // The module bytes are used only when both flags hold; otherwise dashes replace whatever an
    // earlier showing left.
    if (DeviceIdentified && TpsModulePresent) {
        const uint8_t* t = TpsModuleInfo;
        L_TPS1_Version->setText(QString("%1%2.%3.%4.%5")
                                    .arg(QChar(char16_t(t[42])))
                                    .arg(unsigned(t[43]))
                                    .arg(unsigned(t[44]))
                                    .arg(unsigned(t[45]))
                                    .arg(unsigned(t[46] | t[47] << 8)));
    } else {
        L_TPS1_Version->setText(QStringLiteral("----------"));
    }
}
