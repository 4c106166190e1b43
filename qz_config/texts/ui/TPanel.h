#pragma once
// A panel with a caption: a frame that shows one centred text, which LocalizeForm sets.
#include <QFrame>
#include <QString>

class QLabel;

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);

private:
    QLabel* caption_;
};
