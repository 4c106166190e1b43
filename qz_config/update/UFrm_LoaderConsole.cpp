/*
 * Runs a child process behind a modal dialog that imitates a terminal. A socket notifier drives
 * ReadOutput, which feeds TakeOutput; that edits line_ at column_ and ShowLine copies it into the
 * text widget. The end of the output starts a timer that polls for the exit status, and CheckEnd
 * then accepts the dialog. Keys go the other way, into the child's input. InstallFirmwareUpdate
 * hooks all this into the program's callbacks.
 */
#include "update/UFrm_LoaderConsole.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "main/PrgFrm_Main.h"
#include "main/UFrm_Message.h"
#include "update/FirmwareUpdate.h"
#include "update/LoaderRuns.h"

TFrm_LoaderConsole::TFrm_LoaderConsole(qzplatform::ChildProcess& child, QWidget* owner) : QDialog(owner), child_(child)
{
    setObjectName("Frm_LoaderConsole");
    setWindowTitle(QStringLiteral("fwldr32"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    M_Output = new QPlainTextEdit(this);
    M_Output->setObjectName("M_Output");
    M_Output->setReadOnly(true);
    // The text widget takes no focus, so keys reach the dialog's keyPressEvent.
    M_Output->setFocusPolicy(Qt::NoFocus);
    M_Output->setLineWrapMode(QPlainTextEdit::NoWrap);
    M_Output->setMaximumBlockCount(10000);
    M_Output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    M_Output->setStyleSheet("QPlainTextEdit { background: black; color: #c0c0c0; }");
    layout->addWidget(M_Output);
    // Room for a console line of 80 characters and 25 lines. Like a console the window may be
    // enlarged or maximised; made smaller, its output scrolls.
    const QFontMetrics fm(M_Output->font());
    resize(fm.horizontalAdvance(QString(82, 'M')) + 40, fm.lineSpacing() * 26 + 40);
    setMinimumSize(fm.horizontalAdvance(QString(40, 'M')) + 40, fm.lineSpacing() * 10 + 40);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFocusPolicy(Qt::StrongFocus);

    if (child_.OutputFd() >= 0) {
        notifier_ = new QSocketNotifier(child_.OutputFd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadOutput(); });
    } else {
        // Without an output descriptor nothing will signal the end, so polling starts at once.
        endTimer_.start();
    }
    // Also applies to the timer if it was started just above, so both ways poll every 20 ms.
    endTimer_.setInterval(20);
    connect(&endTimer_, &QTimer::timeout, this, [this] { CheckEnd(); });
}

void TFrm_LoaderConsole::ReadOutput()
{
    char buffer[4096];
    // Reads until nothing is left; a negative result leaves the notifier enabled, so its next
    // activation continues here.
    for (;;) {
        const ssize_t n = child_.ReadOutput(buffer, sizeof buffer);
        if (n > 0) {
            TakeOutput(buffer, size_t(n));
            continue;
        }
        if (n == 0) {
            // The loader's output has ended: it is ending too.
            notifier_->setEnabled(false);
            // Started before the direct check so that a successful CheckEnd can stop it again.
            endTimer_.start();
            CheckEnd();
        }
        return;
    }
}

void TFrm_LoaderConsole::CheckEnd()
{
    if (ended_ || !child_.TryWait(&status_)) return;
    ended_ = true;
    endTimer_.stop();
    accept();
}

void TFrm_LoaderConsole::ShowLine()
{
    // Selects the whole last block, so that insertText replaces it instead of appending.
    QTextCursor c(M_Output->document());
    c.movePosition(QTextCursor::End);
    c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    c.insertText(line_);
}

// line_ and column_ outlive the call, so a line may arrive split over several reads. A carriage
// return only moves the column: after "100\r9" the line reads "900", the tail staying as on a
// console.
void TFrm_LoaderConsole::TakeOutput(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        // Unsigned, so that bytes from 0x80 up pass the 0x20 test below.
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\n') {
            ShowLine();
            QTextCursor end(M_Output->document());
            end.movePosition(QTextCursor::End);
            end.insertBlock();
            line_.clear();
            column_ = 0;
        } else if (c == '\r') {
            column_ = 0;
        } else if (c == '\b') {
            // Moves back without erasing: "ab\bc" becomes "ac".
            if (column_ > 0) --column_;
        } else if (c == '\t' || c >= 0x20) {
            const QChar ch = QChar::fromLatin1(char(c));
            if (column_ < line_.size()) {
                line_[column_] = ch;
            } else {
                line_.append(ch);
            }
            ++column_;
        }
    }
    ShowLine();
    M_Output->ensureCursorVisible();
}

// The base class is not called, so Enter and Escape do not trigger the dialog's own handling.
void TFrm_LoaderConsole::keyPressEvent(QKeyEvent* event)
{
    QString text = event->text();
    if (text.isEmpty()) return;
    if (text == "\r") text = "\n";
    child_.WriteInput(text.toLatin1().toStdString());
}

void TFrm_LoaderConsole::closeEvent(QCloseEvent* event)
{
    // Closing ends the loader's input; the window goes when the loader has ended.
    child_.CloseInput();
    if (!ended_) event->ignore();
}

void TFrm_LoaderConsole::reject()
{
    child_.CloseInput();
    if (ended_) QDialog::reject();
}

qzplatform::ExitStatus RunLoaderConsole(qzplatform::ChildProcess& child)
{
    const bool ticking = Frm_Main && Frm_Main->Timer1.isActive();
    if (ticking) Frm_Main->Timer1.stop();
    TFrm_LoaderConsole console(child, Frm_Main);
    console.setWindowState(Qt::WindowMaximized);
    if (!console.Ended()) console.exec();
    // A window closed by other means than the loader's end still waits for it.
    child.CloseInput();
    // If CheckEnd has not collected the status, Wait is called here, after the input was closed.
    qzplatform::ExitStatus status = console.Ended() ? console.Status() : child.Wait();
    if (ticking && Frm_Main) Frm_Main->Timer1.start();
    return status;
}

void InstallFirmwareUpdate()
{
    MainCommands.FirmwareUpdate = [] { FSWUpdate1Click(); };
    SetLoaderConsoleRunner(RunLoaderConsole);
    // Frm_Message is looked up at each call, so the hook can be installed before that window
    // exists.
    DeviceReturnNote.Show = [](const std::u16string& text) {
        if (!Frm_Message) return;
        Frm_Message->L_Message->setText(QString::fromStdU16String(text));
        Frm_Message->show();
    };
    DeviceReturnNote.Hide = [] {
        if (Frm_Message) Frm_Message->hide();
    };
}

void RemoveFirmwareUpdate()
{
    MainCommands.FirmwareUpdate = nullptr;
    SetLoaderConsoleRunner(nullptr);
    DeviceReturnNote = {};
}
