/*
 * Keeps the module's top-level windows as guarded pointers and destroys them on demand: one
 * window, every report window, or the shared dialogs and session module. The destructor runs both
 * teardowns before deleting any windows still listed.
 */
#include "libraryapplication.h"

#include "datamodule.h"
#include "tf_erro.h"
#include "tf_pesquisaglobal.h"
#include "tf_pesquisaglobal2.h"
#include "tf_pesquisaglobal5.h"
#include "tf_pesquisaglobal5report.h"
#include "tf_rmovimentacaoprodutosrastreabilidade.h"

namespace norva::module {

namespace {

template <class T> void clearAndDestroy(T*& reference)
{
    // The global is nulled before the delete, so anything reached during destruction finds it
    // already empty.
    T* object = reference;
    reference = nullptr;
    delete object;
}

} // namespace

LibraryApplication::LibraryApplication(QObject* parent) : ModuleApplication(parent) {}

LibraryApplication::~LibraryApplication()
{
    destroyReportWindows();
    destroySharedObjects();
    for (const QPointer<QWidget>& w : std::as_const(m_windows))
        delete w.data();
    m_windows.clear();
}

void LibraryApplication::destroyWindow(QWidget* window)
{
    // A window not in the list is left alone.
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i] == window) {
            m_windows.removeAt(i);
            delete window;
            return;
        }
    }
}

QList<QWidget*> LibraryApplication::reportWindows() const
{
    QList<QWidget*> list;
    for (const QPointer<QWidget>& w : m_windows)
        if (qobject_cast<TF_RMovimentacaoProdutosRastreabilidade*>(w.data()))
            list.append(w.data());
    return list;
}

QObject* LibraryApplication::latestReportWindow() const
{
    return F_RMovimentacaoProdutosRastreabilidade;
}

int LibraryApplication::destroyReportWindows()
{
    int visible = 0;
    // reportWindows() returns a copy, so destroying windows while looping over it is allowed.
    for (QWidget* w : reportWindows()) {
        if (w->isVisible())
            ++visible;
        destroyWindow(w);
    }
    return visible;
}

void LibraryApplication::destroySharedObjects()
{
    clearAndDestroy(F_PesquisaGlobal);
    clearAndDestroy(F_PesquisaGlobal2);
    clearAndDestroy(F_PesquisaGlobal5);
    clearAndDestroy(F_PesquisaGlobal5Report);
    clearAndDestroy(F_Erro);
    clearAndDestroy(DataModule_Library);
    // The shared dialogs just deleted leave null guarded pointers in the list; this drops them.
    m_windows.removeAll(QPointer<QWidget>());
}

} // namespace norva::module
