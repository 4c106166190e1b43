/*
 * Keeps a list of radio buttons in step with a grid layout and reports changes of the chosen item.
 * New items or another column count lead to arrange, which places the buttons again. Clicks and
 * setItemIndex share last_, so that one change is reported once.
 */
#include "texts/ui/TRadioGroup.h"

#include <algorithm>

#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), layout_(new QGridLayout(this))
{
    layout_->setVerticalSpacing(0);
}

QStringList TRadioGroup::items() const
{
    QStringList list;
    for (auto* b : buttons_) list << b->text();
    return list;
}

void TRadioGroup::setItems(const QStringList& items)
{
    // Must be read before the buttons are deleted, since the choice is stored only in them.
    int chosen = itemIndex();
    for (auto* b : buttons_) delete b;
    buttons_.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setAutoExclusive(true);
        // A row takes its share of the height; the indicator stays centred in it.
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // A click on the item already chosen emits itemClicked again, but not changed.
        connect(b, &QRadioButton::clicked, this, [this, i] {
            emit itemClicked(i);
            if (last_ != i) {
                last_ = i;
                emit changed(i);
            }
        });
        buttons_.push_back(b);
    }
    arrange();
    // With item 2 chosen and only two new items, the choice is cleared and changed(-1) is emitted.
    setItemIndex(chosen < itemCount() ? chosen : -1);
}

void TRadioGroup::setColumns(int columns)
{
    columns_ = columns < 1 ? 1 : columns;
    arrange();
}

void TRadioGroup::arrange()
{
    for (auto* b : buttons_) layout_->removeWidget(b);
    const int count = itemCount();
    // Rounded up: 5 items in 2 columns give 3 rows, items 0 to 2 on the left, 3 and 4 on the
    // right. Without items rows is 0, but the loop dividing by it does not run.
    const int rows = (count + columns_ - 1) / columns_;
    for (int i = 0; i < count; ++i) layout_->addWidget(buttons_[size_t(i)], i % rows, i / rows);
    // A grid layout keeps its column count after a reduction, so left-over columns get stretch 0
    // and take no share of the width.
    for (int c = 0; c < std::max(columns_, layout_->columnCount()); ++c)
        layout_->setColumnStretch(c, c < columns_ ? 1 : 0);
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
        // Stored before the signal, so that a handler calling setItemIndex compares with the new
        // index.
        last_ = now;
        emit changed(now);
    }
}
