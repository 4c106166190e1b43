#pragma once
// A panel with a caption: a frame that shows one centred text, which LocalizeForm sets.
#include <QFrame>
#include <QString>

#include "Colors.h"

class QLabel;

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    // The panel's own background colour (painted, not taken from the parent).
    TColor Color() const { return color_; }
    void SetColor(TColor color);

private:
    QLabel* caption_;
    TColor color_ = clBtnFace;
};
