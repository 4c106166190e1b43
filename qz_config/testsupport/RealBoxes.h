#pragma once
// The program's real message boxes in a widget test: while a RealBoxes lives, the Qt prompts are
// installed, and each message box that comes up in front is answered, in order, by the next of
// the given answers: a button clicked, the Escape key, or the window's close box. A box beyond the
// answers is closed with Escape and counted, so that a test never hangs on it. The test program
// links Qt6::Test.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "texts/Prompts.h"
#include "texts/ui/QtPrompts.h"

class RealBoxes {
public:
    using Answer = std::function<void(QMessageBox* box)>;
    static Answer Press(QMessageBox::StandardButton button)
    {
        return [button](QMessageBox* box) {
            if (QAbstractButton* b = box->button(button)) QTest::mouseClick(b, Qt::LeftButton);
        };
    }
    // Escape typed where the focus is (a button of the box), as the user types it.
    static Answer EscapeKey()
    {
        return [](QMessageBox* box) {
            QWidget* focus = box->focusWidget();
            QTest::keyClick(focus ? focus : box, Qt::Key_Escape);
        };
    }
    // The window's close box: a close request to the box.
    static Answer CloseBox()
    {
        return [](QMessageBox* box) { box->close(); };
    }

    explicit RealBoxes(std::vector<Answer> answers = {}) : answers_(answers.begin(), answers.end())
    {
        previous_ = SetPrompts(&qt_);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Serve(); });
        timer_.start();
    }
    ~RealBoxes()
    {
        timer_.stop();
        SetPrompts(previous_);
    }
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

    void Add(Answer answer) { answers_.push_back(std::move(answer)); }

    std::vector<QString> texts;  // the text of every box that came up, in order
    int unexpected = 0;          // boxes that came up beyond the answers

private:
    void Serve()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("qzAnswered").toBool()) return;
        box->setProperty("qzAnswered", true);
        texts.push_back(box->text());
        if (answers_.empty()) {
            ++unexpected;
            EscapeKey()(box);
            return;
        }
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        answer(box);
    }

    QtPrompts qt_;
    Prompts* previous_ = nullptr;
    std::deque<Answer> answers_;
    QTimer timer_;
};
