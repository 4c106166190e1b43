#include "texts/ui/TRadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), layout_(new QVBoxLayout(this)) {}

QStringList TRadioGroup::items() const
{
    QStringList list;
    for (auto* b : buttons_) list << b->text();
    return list;
}

void TRadioGroup::setItems(const QStringList& items)
{
    int chosen = itemIndex();
    for (auto* b : buttons_) delete b;
    buttons_.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setAutoExclusive(true);
        layout_->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this, i] {
            emit itemClicked(i);
            if (last_ != i) {
                last_ = i;
                emit changed(i);
            }
        });
        buttons_.push_back(b);
    }
    setItemIndex(chosen < itemCount() ? chosen : -1);
}

void TRadioGroup::setItemText(int index, const QString& text)
{
    if (index >= 0 && index < itemCount()) buttons_[size_t(index)]->setText(text);
}

void TRadioGroup::setItemEnabled(int index, bool enabled)
{
    if (index >= 0 && index < itemCount()) buttons_[size_t(index)]->setEnabled(enabled);
}

bool TRadioGroup::itemEnabled(int index) const
{
    return index >= 0 && index < itemCount() && buttons_[size_t(index)]->isEnabled();
}

int TRadioGroup::itemIndex() const
{
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) return int(i);
    return -1;
}

void TRadioGroup::setItemIndex(int index)
{
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // Auto-exclusive buttons cannot all be cleared while exclusive.
        buttons_[i]->setAutoExclusive(false);
        buttons_[i]->setChecked(int(i) == index);
        buttons_[i]->setAutoExclusive(true);
    }
    const int now = itemIndex();
    if (now != last_) {
        last_ = now;
        emit changed(now);
    }
}
