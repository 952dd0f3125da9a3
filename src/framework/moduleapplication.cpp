/*
 * Keeps the process-wide application pointer, the replaceable error display and the count of
 * failed event handlers. guard runs a handler, counts any exception and passes it to the
 * instance's handleException. That method sorts it by rethrowing: Abort is dropped, a
 * std::exception goes to the installed handler or the default display, and anything else goes to
 * the default display.
 */
#include "moduleapplication.h"

#include "abort.h"
#include "messagedlg.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>

namespace norva {

namespace {

// The first ModuleApplication constructed; a later one does not replace it, and it is cleared only
// when that first one is destroyed.
ModuleApplication* g_instance = nullptr;
quint64 g_failures = 0;

ModuleApplication::DefaultDisplay& defaultDisplay()
{
    static ModuleApplication::DefaultDisplay display;
    return display;
}

QString textOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}

} // namespace

ModuleApplication::ModuleApplication(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Application"));
    if (!g_instance)
        g_instance = this;
}

ModuleApplication::~ModuleApplication()
{
    // Entries for windows destroyed earlier read as null, and deleting null does nothing.
    for (const QPointer<QWidget>& w : std::as_const(m_ownedWindows))
        delete w.data();
    m_ownedWindows.clear();
    if (g_instance == this)
        g_instance = nullptr;
}

void ModuleApplication::ownWindow(QWidget* window)
{
    // Entries for destroyed windows are dropped first, so the list does not grow with closed
    // windows.
    m_ownedWindows.removeAll(QPointer<QWidget>());
    m_ownedWindows.append(QPointer<QWidget>(window));
}

ModuleApplication* ModuleApplication::instance()
{
    return g_instance;
}

void ModuleApplication::setExceptionHandler(ExceptionHandler handler)
{
    m_handler = std::move(handler);
}

void ModuleApplication::setDefaultDisplay(DefaultDisplay display)
{
    defaultDisplay() = std::move(display);
}

void ModuleApplication::showDefault(const QString& text) noexcept
{
    // Written before the display, so the text is kept when the display throws or there is no
    // screen.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    try {
        // An installed display takes precedence; otherwise a message box is shown only under a
        // QApplication, since widgets need one.
        if (defaultDisplay())
            defaultDisplay()(text);
        else if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            showError(text);
    } catch (...) {
        // Already on standard error.
    }
}

void ModuleApplication::handleException(QObject* sender, std::exception_ptr error) noexcept
{
    try {
        std::rethrow_exception(error);
    } catch (const Abort&) {
        return;
    } catch (const std::exception& e) {
        if (!m_handler) {
            showDefault(QString::fromUtf8(e.what()));
            return;
        }
        // A copy: the handler may be replaced while it runs.
        const ExceptionHandler handler = m_handler;
        try {
            handler(sender, e);
        } catch (const Abort&) {
            // The handler ended quietly.
        } catch (...) {
            showDefault(textOf(std::current_exception()));
        }
    } catch (...) {
        // Exceptions that are not std::exception never reach the handler, which takes a
        // std::exception.
        showDefault(textOf(std::current_exception()));
    }
}

quint64 ModuleApplication::failureCount()
{
    return g_failures;
}

void ModuleApplication::guard(QObject* sender, const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const Abort&) {
        // Silent: the window has already said what it had to say.
        ++g_failures;
    } catch (...) {
        ++g_failures;
        // Without an application object, the error goes only to standard error.
        if (g_instance) {
            g_instance->handleException(sender, std::current_exception());
        } else {
            const QString text = textOf(std::current_exception());
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    }
}

} // namespace norva
