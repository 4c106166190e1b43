#include "texts/ui/TPanel.h"

#include <QLabel>
#include <QVBoxLayout>

TPanel::TPanel(QWidget* parent) : QFrame(parent), caption_(new QLabel(this))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setObjectName("caption");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(caption_);
}

QString TPanel::text() const { return caption_->text(); }

void TPanel::setText(const QString& text) { caption_->setText(text); }

void TPanel::SetColor(TColor color)
{
    color_ = color;
    setAutoFillBackground(color != clBtnFace);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(color, QPalette()));
    setPalette(pal);
}
