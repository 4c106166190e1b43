#include "texts/ui/QtPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

#include "texts/Texts.h"
#include "texts/ui/FormTexts.h"

namespace {

// The window a box or dialog stands over: the window in front. That is the innermost modal
// window (the settings dialog, manual mode, an editor, or a dialog of theirs), else the active
// window, else a window on screen; the main window is hidden while the settings dialog or manual
// mode stands in its place, and a window that has just closed leaves no active window behind.
QWidget* ActiveParent()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog)) return w;
    }
    return nullptr;
}

// The title of a box whose caller names none: the kind of the box in the program's language.
QString KindTitle(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Information: return ToQString(DiskText(900, false));
    case MsgKind::Warning: return ToQString(DiskText(901, false));
    case MsgKind::Error: return ToQString(DiskText(902, false));
    case MsgKind::Question: break;
    }
    return ToQString(DiskText(903, false));
}

QString FolderAndName(const FileDialogRequest& r)
{
    QString folder = QString::fromStdString(r.folder);
    QString name = QString::fromStdString(r.fileName);
    if (folder.isEmpty()) return name;
    if (name.isEmpty()) return folder;
    return folder + (folder.endsWith('/') ? "" : "/") + name;
}

// Qt's own file dialog, whose current-file signal is reliable on every platform: the
// selection changes reach the request's callback while it is open. An open dialog takes only
// existing files unless the request allows a new name. Empty when cancelled.
QString RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(ActiveParent(), ToQString(request.title), QString::fromStdString(request.folder),
                       ToQString(request.filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen && request.fileMustExist ? QFileDialog::ExistingFile
                                                                                : QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave && !request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
    if (const auto callback = request.selectionChanged)
        QObject::connect(&dialog, &QFileDialog::currentChanged,
                         [callback](const QString& file) { callback(file.toStdString()); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

// A name without an extension gets the request's default extension, as a save dialog gives it.
QString WithDefaultExtension(QString chosen, const FileDialogRequest& request)
{
    if (!request.defaultExtension.empty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += "." + QString::fromStdString(request.defaultExtension);
    return chosen;
}

}  // namespace

MsgResult QtPrompts::MessageBox(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                                MsgButtons buttons)
{
    QMessageBox box(ActiveParent());
    switch (kind) {
    case MsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case MsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgKind::Question: box.setIcon(QMessageBox::Question); break;
    }
    box.setWindowTitle(caption.empty() ? KindTitle(kind) : WindowCaption(ToQString(caption)));
    box.setText(ToQString(text));
    QMessageBox::StandardButtons set;
    QMessageBox::StandardButton escape = QMessageBox::Cancel;
    switch (buttons) {
    case MsgButtons::Ok:
        set = QMessageBox::Ok;
        escape = QMessageBox::Ok;
        break;
    case MsgButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::NoButton;
        break;
    case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    case MsgButtons::AbortRetryIgnore:
        set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        escape = QMessageBox::NoButton;
        break;
    case MsgButtons::IgnoreCancel: set = QMessageBox::Ignore | QMessageBox::Cancel; break;
    case MsgButtons::YesCancel: set = QMessageBox::Yes | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(set);
    if (escape == QMessageBox::NoButton) {
        // A box without a Cancel button of its own is still closed without an answer by Escape
        // and its close box: a hidden Cancel button takes both, so that they never count as No.
        box.addButton(QMessageBox::Cancel)->hide();
        escape = QMessageBox::Cancel;
    }
    box.setEscapeButton(escape);
    int r = box.exec();
    switch (r) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    case QMessageBox::Abort: return MsgResult::Abort;
    case QMessageBox::Ignore: return MsgResult::Ignore;
    default: return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Cancel;
    }
}

bool QtPrompts::OpenFileName(const FileDialogRequest& request, std::string& path)
{
    if (request.selectionChanged || !request.fileMustExist) {
        QString chosen = RunFileDialog(request, QFileDialog::AcceptOpen);
        if (chosen.isEmpty()) return false;
        if (!request.fileMustExist) chosen = WithDefaultExtension(chosen, request);
        path = chosen.toStdString();
        return true;
    }
    QString chosen = QFileDialog::getOpenFileName(ActiveParent(), ToQString(request.title), FolderAndName(request),
                                                  ToQString(request.filter));
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
    return true;
}

bool QtPrompts::SaveFileName(const FileDialogRequest& request, std::string& path)
{
    QString chosen = request.selectionChanged
                         ? RunFileDialog(request, QFileDialog::AcceptSave)
                         : QFileDialog::getSaveFileName(ActiveParent(), ToQString(request.title),
                                                        FolderAndName(request), ToQString(request.filter), nullptr,
                                                        request.overwritePrompt ? QFileDialog::Options()
                                                                                : QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return false;
    path = WithDefaultExtension(chosen, request).toStdString();
    return true;
}

bool QtPrompts::ShellOpen(const std::string& target)
{
    QUrl url(QString::fromStdString(target));
    if (url.scheme() == "http" || url.scheme() == "https") return QDesktopServices::openUrl(url);
    QFileInfo info(QString::fromStdString(target));
    if (!info.exists()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

int QtPrompts::ChooseButton(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                            const std::vector<std::u16string>& buttons)
{
    QMessageBox box(ActiveParent());
    box.setIcon(kind == MsgKind::Question  ? QMessageBox::Question
                : kind == MsgKind::Warning ? QMessageBox::Warning
                : kind == MsgKind::Error   ? QMessageBox::Critical
                                           : QMessageBox::Information);
    box.setWindowTitle(caption.empty() ? KindTitle(MsgKind::Question) : WindowCaption(ToQString(caption)));
    box.setText(ToQString(text));
    std::vector<QAbstractButton*> added;
    for (const auto& b : buttons) added.push_back(box.addButton(ToQString(b), QMessageBox::AcceptRole));
    // Escape and the close box end the question without a button.
    QAbstractButton* none = box.addButton(QMessageBox::Cancel);
    none->hide();
    box.setEscapeButton(none);
    box.exec();
    for (size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i]) return int(i);
    return -1;
}

bool QtPrompts::ChoosePrinter(QPrinter& printer)
{
    QPrintDialog dialog(&printer, ActiveParent());
    return dialog.exec() == QDialog::Accepted;
}

bool QtPrompts::InputText(const std::u16string& caption, const std::u16string& prompt, std::u16string& text)
{
    bool ok = false;
    const QString typed = QInputDialog::getText(ActiveParent(), WindowCaption(ToQString(caption)), ToQString(prompt),
                                                QLineEdit::Normal, QString(), &ok);
    text = ok ? typed.toStdU16String() : std::u16string();
    return ok;
}
