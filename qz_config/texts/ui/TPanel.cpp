/*
 * Shows a framed panel whose caption is a child label in a layout; the label is visible only while
 * it has text, and the colour is kept beside the palette that paints it.
 */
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
    // A panel without a caption holds controls of its own: no empty label lies over them.
    caption_->setVisible(false);
}

QString TPanel::text() const { return caption_->text(); }

void TPanel::setText(const QString& text)
{
    caption_->setText(text);
    caption_->setVisible(!text.isEmpty());
}

void TPanel::SetColor(TColor color)
{
    color_ = color;
    // With clBtnFace nothing is filled, so the parent's background shows through.
    setAutoFillBackground(color != clBtnFace);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(color, QPalette()));
    setPalette(pal);
}
