#include "texts/ui/TabKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QTabWidget>

namespace {

class PageKeys final : public QObject {
public:
    explicit PageKeys(QTabWidget* tabs) : QObject(tabs), tabs_(tabs) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != tabs_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier)) return false;
        const bool back =
            key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (!back && key->key() != Qt::Key_Tab) return false;
        if (event->type() == QEvent::ShortcutOverride) return false;
        Step(back ? -1 : 1);
        return true;
    }

private:
    // The next page in that direction whose tab is shown and enabled, round the end.
    void Step(int direction)
    {
        const int count = tabs_->count();
        int page = tabs_->currentIndex();
        for (int i = 0; i < count; ++i) {
            page = (page + direction + count) % count;
            if (tabs_->isTabVisible(page) && tabs_->isTabEnabled(page)) {
                tabs_->setCurrentIndex(page);
                return;
            }
        }
    }

    QTabWidget* tabs_;
};

}  // namespace

void KeepHiddenPagesUnreachable(QTabWidget* tabs)
{
    if (tabs) tabs->installEventFilter(new PageKeys(tabs));
}
