#pragma once
// A group box holding one radio button per item, one of which is chosen (item index, -1 none).
// The items fill the columns one after the other, top to bottom, each column as many rows as
// the first; every item gets an equal share of the group's height, so that a group taller than
// its items need spaces them evenly.
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QGridLayout;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList items() const;
    void setItems(const QStringList& items);  // keeps the item index when it still exists
    int itemCount() const { return int(buttons_.size()); }
    void setItemText(int index, const QString& text);
    // Enables or disables the button of one item (the others keep their state).
    void setItemEnabled(int index, bool enabled);
    bool itemEnabled(int index) const;
    int itemIndex() const;
    void setItemIndex(int index);  // -1 clears the choice; emits nothing
    int columns() const { return columns_; }
    void setColumns(int columns);  // 1 or more

signals:
    // The user chose an item (never emitted for setItemIndex).
    void itemClicked(int index);
    // The item index changed, by the user or by setItemIndex (as the class library reports a
    // change of its radio group's item index); -1 when the choice was cleared.
    void changed(int index);

private:
    void arrange();

    std::vector<QRadioButton*> buttons_;
    int last_ = -1;  // the item index at the last report of `changed`
    int columns_ = 1;
    QGridLayout* layout_;
};
