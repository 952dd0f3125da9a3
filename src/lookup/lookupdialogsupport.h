#pragma once

// Event wiring shared by the lookup dialogs' sources.

#include "moduleapplication.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

namespace norva::lookup {

// Runs an event handler under the module's guard.
template <class F> auto guarded(QObject* sender, F f)
{
    return [sender, f] { ModuleApplication::guard(sender, f); };
}

// Double clicks anywhere in the grid's rows area, also below the last row.
class DoubleClicks : public QObject
{
public:
    DoubleClicks(QWidget* viewport, std::function<void()> handler)
        : QObject(viewport), m_handler(std::move(handler))
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick) {
            m_handler();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_handler;
};

} // namespace norva::lookup
