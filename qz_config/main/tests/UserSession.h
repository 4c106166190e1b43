#pragma once
// A user at the running program: the program runs its own event loop, and each step of the user
// waits (bounded) until the window it needs is in front, then acts on it with QTest's input
// events. The steps are served by a timer, so they also run inside every modal loop the program
// opens, as a user's input would; an action that opens a modal window of its own runs from a
// single shot of its own, so that the next steps go on inside that window's loop.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class UserSession {
public:
    // A step: `ready` tells when it can act; `act` then acts once.
    void Then(std::string what, std::function<bool()> ready, std::function<void()> act)
    {
        steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    }

    // Runs `program` (which runs the program's event loop until the program ends) with the steps
    // served meanwhile. True when every step ran before the program ended; otherwise `Report`
    // names the step that was still waiting and what was in front. Past the time limit the
    // session ends the event loop itself.
    bool Run(const std::function<void()>& program, int limitMs = 90000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (next_ >= steps_.size()) return;
            if (std::chrono::steady_clock::now() > deadline) {
                if (!timedOut_) {
                    timedOut_ = true;
                    report_ = "time out while waiting for: " + steps_[next_].what + " (in front: " + InFront() + ")";
                    QCoreApplication::exit(1);
                }
                return;
            }
            if (!steps_[next_].ready()) return;
            auto act = steps_[next_++].act;
            QTimer::singleShot(0, [act] { act(); });
        });
        timer.start();
        program();
        timer.stop();
        if (next_ < steps_.size() && report_.empty())
            report_ = "the program ended while waiting for: " + steps_[next_].what + " (in front: " + InFront() + ")";
        return next_ == steps_.size() && !timedOut_;
    }
    const std::string& Report() const { return report_; }

    // What is in front now, for a report: the class, caption and text of the active modal window.
    static std::string InFront()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return "no modal window";
        std::string s = std::string(w->metaObject()->className()) + " \"" + w->windowTitle().toStdString() + "\"";
        if (auto* box = qobject_cast<QMessageBox*>(w)) s += ": " + box->text().toStdString();
        return s;
    }

    // The modal window in front, when it is of class W (and shown).
    template <class W>
    static W* Front()
    {
        QWidget* w = QApplication::activeModalWidget();
        return w && w->isVisible() ? qobject_cast<W*>(w) : nullptr;
    }
    // The message box in front, when it shows `text`.
    static QMessageBox* BoxInFront(const QString& text)
    {
        auto* box = Front<QMessageBox>();
        return box && box->text() == text ? box : nullptr;
    }
    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void ClickTab(QTabWidget* tabs, int index)
    {
        QTabBar* bar = tabs->findChild<QTabBar*>();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    }
    // Types `text` into the input box's line edit and presses Enter.
    static void TypeAndEnter(QWidget* dialog, const QString& text)
    {
        QLineEdit* edit = dialog->findChild<QLineEdit*>();
        if (!edit) return;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Puts `path` into the file dialog's name field and presses Enter. The text is set whole:
    // typed key by key, the field's completion list would pop up over the dialog and take the
    // Enter key.
    static void NameAndEnter(QFileDialog* dialog, const QString& path)
    {
        QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return;
        edit->setFocus();
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Common steps.
    // The message box with the text that `text` gives comes up: the name of its parent window
    // is noted into `parent`, then `button` answers it.
    void AnswerBox(const std::string& what, std::function<QString()> text, QMessageBox::StandardButton button,
                   std::string* parent = nullptr)
    {
        Then(
            what, [text] { return BoxInFront(text()) != nullptr; },
            [text, button, parent] {
                QMessageBox* box = BoxInFront(text());
                if (!box) return;
                if (parent) *parent = box->parentWidget() ? box->parentWidget()->objectName().toStdString() : "(none)";
                Click(box->button(button));
            });
    }
    void AnswerBox(const std::u16string& text, QMessageBox::StandardButton button, std::string* parent = nullptr)
    {
        const QString expected = QString::fromStdU16String(text);
        AnswerBox(
            "the message \"" + expected.toStdString() + "\"", [expected] { return expected; }, button, parent);
    }
    // A file dialog comes up: the name (a full path) is typed and Enter pressed.
    void AnswerFileDialog(const QString& path)
    {
        Then(
            "a file dialog", [] { return Front<QFileDialog>() != nullptr; },
            [path] {
                if (auto* dialog = Front<QFileDialog>()) NameAndEnter(dialog, path);
            });
    }
    // An input box comes up: `text` is typed and Enter pressed.
    void AnswerInputBox(const QString& text)
    {
        Then(
            "an input box", [] { return Front<QInputDialog>() != nullptr; },
            [text] {
                if (auto* dialog = Front<QInputDialog>()) TypeAndEnter(dialog, text);
            });
    }
    // The window that `window` gives is the modal window in front (again), then `act`.
    void ExpectInFront(const std::string& what, std::function<QWidget*()> window, std::function<void()> act)
    {
        Then(
            what + " in front",
            [window] {
                QWidget* w = window();
                return w && w->isVisible() && QApplication::activeModalWidget() == w;
            },
            std::move(act));
    }

private:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool timedOut_ = false;
    std::string report_;
};
