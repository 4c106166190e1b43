#include "texts/ui/TabKeys.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <QWheelEvent>
#include <cstdlib>

namespace {

class PageKeys final : public QObject {
public:
    PageKeys(QTabWidget* tabs, QTabBar* bar) : QObject(tabs), tabs_(tabs), bar_(bar) {}

    // Watches the whole application: the page keys on any control of the pages, the arrow keys
    // and the wheel on the tab row.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && PageKeyEvent(watched, static_cast<QKeyEvent*>(event))) return true;
        if (watched == bar_) return TabRowEvent(event);
        return false;
    }

private:
    // Ctrl+Tab and Ctrl+Shift+Tab, typed on the page control or on any control of its pages. The
    // key is taken as it reaches the control with the focus, before that control's own handling:
    // a grid or a text box would otherwise keep it (a grid moves its current cell and toggles its
    // selection), and the page control would never see it. Keys on a page control inside a page
    // are left to that page control.
    bool PageKeyEvent(QObject* watched, QKeyEvent* key)
    {
        if (!(key->modifiers() & Qt::ControlModifier)) return false;
        const bool back =
            key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (!back && key->key() != Qt::Key_Tab) return false;
        if (NearestPageControl(watched) != tabs_) return false;
        Step(back ? -1 : 1, true);
        return true;
    }

    // The page control that holds the widget (or is it), within the widget's window.
    static QTabWidget* NearestPageControl(QObject* watched)
    {
        if (!watched->isWidgetType()) return nullptr;
        for (auto* w = static_cast<QWidget*>(watched); w; w = w->isWindow() ? nullptr : w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs;
        return nullptr;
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
    // On the application, so that the page keys are seen on every control of the pages, also on
    // those added later, as they reach it (and the tab row's keys and wheel on the row); the
    // filter goes with the page control.
    qApp->installEventFilter(keys);
}
