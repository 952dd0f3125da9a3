#include "moduleapplication.h"

#include "abort.h"
#include "messagedlg.h"

#include <QApplication>
#include <cstdio>

namespace norva {

namespace {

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
    if (g_instance == this)
        g_instance = nullptr;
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
    try {
        if (defaultDisplay()) {
            defaultDisplay()(text);
        } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            showError(text);
        } else {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    } catch (...) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

void ModuleApplication::handleException(QObject* sender, std::exception_ptr error) noexcept
{
    try {
        std::rethrow_exception(error);
    } catch (const Abort&) {
        return;
    } catch (const std::exception& e) {
        if (!m_handler || m_handling) {
            showDefault(QString::fromUtf8(e.what()));
            return;
        }
        m_handling = true;
        try {
            m_handler(sender, e);
        } catch (const Abort&) {
            // The handler ended quietly.
        } catch (...) {
            showDefault(textOf(std::current_exception()));
        }
        m_handling = false;
    } catch (...) {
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
        if (g_instance) {
            g_instance->handleException(sender, std::current_exception());
        } else {
            const QString text = textOf(std::current_exception());
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    }
}

} // namespace norva
