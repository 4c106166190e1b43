#include "texts/ui/TabKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <cstdlib>

namespace {

class PageKeys final : public QObject {
public:
    PageKeys(QTabWidget* tabs, QTabBar* bar) : QObject(tabs), tabs_(tabs), bar_(bar) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == tabs_) return PageControlEvent(event);
        if (watched == bar_) return TabRowEvent(event);
        return false;
    }

private:
    // Ctrl+Tab and Ctrl+Shift+Tab, typed on the page control or in one of its pages.
    bool PageControlEvent(QEvent* event)
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier)) return false;
        const bool back =
            key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (!back && key->key() != Qt::Key_Tab) return false;
        if (event->type() == QEvent::ShortcutOverride) return false;
        Step(back ? -1 : 1, true);
        return true;
    }

    // The arrow keys and the wheel on the tab row move to the next tab in their direction, not
    // round the end.
    bool TabRowEvent(QEvent* event)
    {
        QTabBar* bar = bar_;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
            const int back = bar->isRightToLeft() ? Qt::Key_Right : Qt::Key_Left;
            Step(key == back ? -1 : 1, false);
            return true;
        }
        if (event->type() == QEvent::Wheel &&
            bar->style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, bar)) {
            const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
            const int d = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
            if (d == 0) return false;
            Step(d > 0 ? -1 : 1, false);
            event->accept();
            return true;
        }
        return false;
    }

    // The next page in that direction whose tab is shown and enabled.
    void Step(int direction, bool roundTheEnd)
    {
        const int count = tabs_->count();
        int page = tabs_->currentIndex();
        for (int i = 0; i < count; ++i) {
            page += direction;
            if (page < 0 || page >= count) {
                if (!roundTheEnd) return;
                page = (page + count) % count;
            }
            if (tabs_->isTabVisible(page) && tabs_->isTabEnabled(page)) {
                tabs_->setCurrentIndex(page);
                return;
            }
        }
    }

    QTabWidget* tabs_;
    QTabBar* bar_;
};

}  // namespace

void KeepHiddenPagesUnreachable(QTabWidget* tabs)
{
    if (!tabs) return;
    auto* keys = new PageKeys(tabs, tabs->tabBar());
    tabs->installEventFilter(keys);
    tabs->tabBar()->installEventFilter(keys);
}
