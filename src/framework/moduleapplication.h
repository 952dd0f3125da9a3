#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>

class QWidget;

namespace norva {

// The module's own application object: it owns every module window and the
// session module, and carries the exception-handler slot that every event
// handler of a module window reports to.
class ModuleApplication : public QObject
{
    Q_OBJECT
public:
    // Receives an exception that escaped an event handler; sender is the
    // object whose handler ran (may be null).
    using ExceptionHandler = std::function<void(QObject* sender, const std::exception& error)>;

    explicit ModuleApplication(QObject* parent = nullptr);
    ~ModuleApplication() override;

    // The instance that exists while the module is loaded, or null.
    static ModuleApplication* instance();

    // Installs the handler; an empty one restores the default display (a
    // plain message box with the error's text).
    void setExceptionHandler(ExceptionHandler handler);
    bool hasExceptionHandler() const { return bool(m_handler); }

    // Hands an exception to the installed handler, or to the default display.
    // Abort reaches nothing. A failure of the handler itself is shown with the
    // default display and never comes back to the handler. An error raised
    // by another event handler while the handler runs (in the modal loop of
    // a window it shows) is handed to the handler too; the handler decides
    // whether to show it at once or after what it is showing.
    void handleException(QObject* sender, std::exception_ptr error) noexcept;

    // Takes ownership of a top-level window created through the application
    // object: it is destroyed with the application object at the latest.
    void ownWindow(QWidget* window);

    // Runs an event handler: a silent Abort ends it quietly, any other
    // exception goes to handleException. Nothing escapes.
    static void guard(QObject* sender, const std::function<void()>& handler) noexcept;

    // How many handlers run by guard have ended with an exception (a silent
    // Abort included) since the program started. A caller compares it before
    // and after an action that runs other handlers (taking the focus off a
    // field runs its exit handler) to learn whether one of them failed.
    static quint64 failureCount();

    // The default display of an error; replaceable so that tests without a
    // screen can observe it.
    using DefaultDisplay = std::function<void(const QString& text)>;
    static void setDefaultDisplay(DefaultDisplay display);
    // Writes the text to standard error and shows it with the default display
    // (a plain message box when there is a screen).
    static void showDefault(const QString& text) noexcept;

private:
    ExceptionHandler m_handler;
    QList<QPointer<QWidget>> m_ownedWindows;
};

} // namespace norva
