#pragma once
// The program's real file dialogs in a widget test, used as a user uses them: the dialog opens
// in its folder, a name is typed into its name field and Enter pressed. Message boxes and the
// other questions stay with the test's scripted prompts.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <memory>

#include "texts/Prompts.h"
#include "texts/ui/QtPrompts.h"

class RealFileDialogs final : public Prompts {
public:
    // Installs itself over `scripted`, which answers everything but the file dialogs.
    explicit RealFileDialogs(Prompts& scripted) : scripted_(scripted), previous_(SetPrompts(this)) {}
    ~RealFileDialogs() override { SetPrompts(previous_); }
    RealFileDialogs(const RealFileDialogs&) = delete;
    RealFileDialogs& operator=(const RealFileDialogs&) = delete;

    MsgResult MessageBox(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                         MsgButtons buttons) override
    {
        return scripted_.MessageBox(kind, caption, text, buttons);
    }
    bool OpenFileName(const FileDialogRequest& request, std::string& path) override
    {
        return qt_.OpenFileName(request, path);
    }
    bool SaveFileName(const FileDialogRequest& request, std::string& path) override
    {
        return qt_.SaveFileName(request, path);
    }
    bool ShellOpen(const std::string& target) override { return scripted_.ShellOpen(target); }
    int ChooseButton(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                     const std::vector<std::u16string>& buttons) override
    {
        return scripted_.ChooseButton(kind, caption, text, buttons);
    }
    bool ChoosePrinter(QPrinter& printer) override { return scripted_.ChoosePrinter(printer); }
    bool InputText(const std::u16string& caption, const std::u16string& prompt, std::u16string& text) override
    {
        return scripted_.InputText(caption, prompt, text);
    }

private:
    Prompts& scripted_;
    Prompts* previous_;
    QtPrompts qt_;
};

// What the user met in one file dialog.
struct FileDialogVisit {
    bool opened = false;    // the dialog was shown
    bool accepted = false;  // it took the typed name and closed
    QString folder;         // the folder it showed when it opened
    QStringList refusals;   // the texts of the boxes with which the dialog itself refused the name
    std::unique_ptr<QTimer> poll;
};

// Types `name` into the next file dialog once it is open and presses Enter. A box of the dialog's
// own is recorded and closed, and a dialog that did not take the name is cancelled, so that the
// program goes on either way.
inline std::shared_ptr<FileDialogVisit> TypeIntoNextFileDialog(const QString& name)
{
    auto visit = std::make_shared<FileDialogVisit>();
    visit->poll = std::make_unique<QTimer>();
    visit->poll->setInterval(5);
    FileDialogVisit* v = visit.get();
    QObject::connect(v->poll.get(), &QTimer::timeout, [v, name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        v->poll->stop();
        v->opened = true;
        v->folder = dialog->directory().absolutePath();
        // Boxes over the dialog open inside its handling of Enter.
        QTimer boxes;
        boxes.setInterval(5);
        QObject::connect(&boxes, &QTimer::timeout, [v, dialog] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->parentWidget() != dialog) return;
            v->refusals << box->text();
            box->reject();
        });
        boxes.start();
        QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit) {
            edit->clear();
            QTest::keyClicks(edit, name);
            if (edit->completer() && edit->completer()->popup()) edit->completer()->popup()->hide();
            QTest::keyClick(edit, Qt::Key_Return);
        }
        boxes.stop();
        v->accepted = !dialog->isVisible() && dialog->result() == QDialog::Accepted;
        if (dialog->isVisible()) dialog->reject();
    });
    v->poll->start();
    return visit;
}
