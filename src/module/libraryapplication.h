#pragma once

#include "moduleapplication.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace norva::module {

// The module's application object inside the library: it owns every module
// window (top-level widgets, tracked here) and, as its QObject child, the
// session module. It is a child of the process's QApplication, where a host
// or a test can find the module's objects by name.
class LibraryApplication final : public ModuleApplication
{
    Q_OBJECT
    Q_PROPERTY(QObject* F_RMovimentacaoProdutosRastreabilidade READ latestReportWindow)
    Q_PROPERTY(int reportWindowCount READ reportWindowCount)
public:
    explicit LibraryApplication(QObject* parent);
    ~LibraryApplication() override;

    // Takes ownership of a top-level window.
    template <class W> W* own(W* window)
    {
        m_windows.append(QPointer<QWidget>(window));
        return window;
    }
    // Destroys an owned window at once (nothing when it is gone already).
    void destroyWindow(QWidget* window);

    QList<QWidget*> reportWindows() const;
    QObject* latestReportWindow() const;
    int reportWindowCount() const { return int(reportWindows().size()); }

    // Destroys every report window; returns how many were still visible.
    int destroyReportWindows();
    // Destroys the shared objects in the order they were created, clearing
    // each reference first.
    void destroySharedObjects();

private:
    QList<QPointer<QWidget>> m_windows;
};

} // namespace norva::module
