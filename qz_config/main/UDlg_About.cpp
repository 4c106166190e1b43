/*
 * Builds the Info dialog from fixed texts and makes two of its labels work as links. The dialog is
 * the event filter of both labels: eventFilter recolours them as the mouse enters and leaves, and
 * passes a released mouse button to OpenLink. OpenLink takes the address from the label's caption,
 * checks it and hands it to ShellOpen.
 */
#include "main/UDlg_About.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "Colors.h"
#include "main/ProgramPictures.h"
#include "texts/Prompts.h"
#include "texts/ui/FormFit.h"

TDlg_About* Dlg_About = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(f);
    return label;
}

void SetTextColour(QLabel* label, TColor colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ColorToQColor(colour, p));
    label->setPalette(p);
}

}  // namespace

TDlg_About::TDlg_About(QWidget* owner) : QDialog(owner)
{
    setObjectName("Dlg_About");
    setWindowTitle("Info");
    setModal(true);
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setPixmap(ProgramIconPicture().scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ProductName = MakeLabel(panel, "ProductName", "System Setup QZ Talvo9", true);
    Version = MakeLabel(panel, "Version", "Version:  ", true);
    VersStr = MakeLabel(panel, "VersStr", "1.32.01", true);
    LDateStr = MakeLabel(panel, "LDateStr", "16.08.2017", true);
    auto* makerCaption = MakeLabel(panel, "L_Maker", "Made by", true);
    Label1 = MakeLabel(panel, "Label1", "QZ Talvo Systems", true);
    L_HL_KRD = MakeLabel(panel, "L_HL_KRD", "https://www.example.com/", true);
    L_HL_KRD_QZR = MakeLabel(panel, "L_HL_KRD_QZR", "https://www.example.com/qz-talvo9/", true);
    for (QLabel* link : {L_HL_KRD, L_HL_KRD_QZR}) {
        link->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, hence the filter. Both link fields are set by now, which
        // eventFilter relies on when it compares the watched object with them.
        link->installEventFilter(this);
        SetTextColour(link, clBlack);
    }
    auto* grid = new QGridLayout(panel);
    grid->addWidget(ProgramIcon, 0, 0);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 0);
    grid->addWidget(VersStr, 1, 1);
    grid->addWidget(LDateStr, 2, 1);
    grid->addWidget(makerCaption, 3, 0);
    grid->addWidget(Label1, 3, 1);
    grid->addWidget(L_HL_KRD, 4, 0, 1, 2);
    grid->addWidget(L_HL_KRD_QZR, 5, 0, 1, 2);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    MakeFixedDialog(this);
}

void TDlg_About::OpenLink(QLabel* label)
{
    // The caption itself is the address, so changing the caption changes what opens. It is cut to
    // 256 characters before the check, so the text checked is the text opened.
    const QString address = label->text().left(256);
    // StrictMode rejects a malformed address where the default mode would try to repair it. A bare
    // host name without a scheme still parses, but then fails the scheme test.
    const QUrl url(address, QUrl::StrictMode);
    // A label's caption is opened only when it is a web address.
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) return;
    GetPrompts().ShellOpen(address.toStdString());
}

bool TDlg_About::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (label && (label == L_HL_KRD || label == L_HL_KRD_QZR)) {
        switch (event->type()) {
        case QEvent::Enter: SetTextColour(label, 0xFF8000); break;
        case QEvent::Leave: SetTextColour(label, clBlack); break;
        // Returning true ends the event here, so the label itself does not get the release. Enter
        // and Leave only recolour and go on to the base class.
        case QEvent::MouseButtonRelease: OpenLink(label); return true;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
