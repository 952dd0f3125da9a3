#include "tf_erro.h"

#include "abort.h"
#include "connectionsettings.h"
#include "database.h"
#include "datamodule.h"
#include "errors.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "query.h"
#include "tf_processarcontabilizacaoinconsistencia.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <cstdio>
#include <stdexcept>

namespace norva {

TF_Erro* F_Erro = nullptr;

namespace {

const QColor kNavy(0, 0, 128);

// Runs one statement on its own query bound to "Data_Base".
void executar(const QString& sql)
{
    db::Query q;
    q.setSqlText(sql);
    q.execSql();
}

// A failure of a step, leaving the handler with its secrets masked.
class HandlerFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

TF_Erro::TF_Erro(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), Image1(new QLabel(this)),
      Image2(new QLabel(this)), Memo1(new QPlainTextEdit(this)),
      SpeedButton1(new QToolButton(this)), PopupMenu1(new QMenu(this)),
      Copiarinformaestcnicas1(new QAction(this)), Fechar1(new QAction(this))
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setModal(true);
    setFixedSize(479, 208);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setPixmap(backgroundArtwork());

    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setPixmap(iconArtwork());

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette memoPal = Memo1->palette();
    memoPal.setColor(QPalette::Text, kNavy);
    memoPal.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(memoPal);
    Memo1->setPlainText(QString()); // one empty line
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(at)); });

    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("&OK"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    QPalette buttonPal = SpeedButton1->palette();
    buttonPal.setColor(QPalette::ButtonText, kNavy);
    SpeedButton1->setPalette(buttonPal);
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { ModuleApplication::guard(this, [this] { SpeedButton1Click(); }); });

    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Copiarinformaestcnicas1->setText(QStringLiteral("Copiar informações técnicas"));
    connect(Copiarinformaestcnicas1, &QAction::triggered, this,
            [this] { ModuleApplication::guard(this, [this] { Copiarinformaestcnicas1Click(); }); });
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setText(QStringLiteral("Fechar"));
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Fechar1->setShortcutContext(Qt::WindowShortcut);
    connect(Fechar1, &QAction::triggered, this,
            [this] { ModuleApplication::guard(this, [this] { SpeedButton1Click(); }); });
    PopupMenu1->addAction(Copiarinformaestcnicas1);
    PopupMenu1->addAction(Fechar1);
    // The shortcut works wherever the focus is in the dialog.
    addAction(Fechar1);

    SpeedButton1->setFocus();
}

TF_Erro::~TF_Erro()
{
    if (F_Erro == this)
        F_Erro = nullptr;
}

QPixmap TF_Erro::backgroundArtwork()
{
    QPixmap pix(479, 208);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A navy panel on the left that fades towards the message.
    QLinearGradient panel(0, 0, 150, 0);
    panel.setColorAt(0.0, QColor(0, 0, 128));
    panel.setColorAt(0.75, QColor(60, 90, 170));
    panel.setColorAt(1.0, QColor(255, 255, 255));
    p.fillRect(QRect(0, 0, 150, 208), panel);
    // Three arcs, the mark of the dialog, on the panel.
    p.setPen(QPen(QColor(255, 255, 255, 90), 6));
    for (int i = 0; i < 3; ++i)
        p.drawArc(QRectF(-60 + i * 18, 40 + i * 18, 150 - i * 36, 150 - i * 36), 270 * 16,
                  180 * 16);
    // A thin rule under the icon and a frame around the window.
    p.setPen(QPen(QColor(0, 0, 128, 60), 1));
    p.drawLine(QPointF(225, 62.5), QPointF(464, 62.5));
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.drawRect(QRectF(0.5, 0.5, 478, 207));
    return pix;
}

QPixmap TF_Erro::iconArtwork()
{
    QPixmap pix(53, 57);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A rounded triangle in amber with a navy exclamation mark.
    QPainterPath triangle;
    triangle.moveTo(26.5, 4);
    triangle.lineTo(50, 50);
    triangle.lineTo(3, 50);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 128), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient fill(0, 4, 0, 50);
    fill.setColorAt(0, QColor(255, 214, 80));
    fill.setColorAt(1, QColor(240, 160, 20));
    p.setBrush(fill);
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawRoundedRect(QRectF(24, 18, 5, 19), 2.5, 2.5);
    p.drawEllipse(QRectF(23.5, 40, 6, 6));
    return pix;
}

void TF_Erro::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    SpeedButton1->setFocus();
}

void TF_Erro::SpeedButton1Click()
{
    done(QDialog::Accepted);
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    QApplication::clipboard()->setText(
        errors::clipboardText(Memo1->toPlainText(), sMensagemTecnica));
}

QStringList TF_Erro::knownSecrets() const
{
    QStringList secrets;
    secrets << SessionRoleSettings::fromEnvironment().SessionRolePassword;
    secrets << ConnectionSettings::fromEnvironment().password;
    if (DataModule_Library) {
        const QString p = DataModule_Library->Database1->paramValue(QStringLiteral("PASSWORD"));
        if (!p.isEmpty())
            secrets << p;
    }
    return secrets;
}

QString TF_Erro::masked(const QString& text) const
{
    return errors::maskSecrets(text, knownSecrets());
}

void TF_Erro::Translate(QObject* sender, const std::exception& error)
{
    Q_UNUSED(sender);
    const auto* dbError = dynamic_cast<const db::DatabaseError*>(&error);
    const QString message = dbError ? dbError->message() : QString::fromUtf8(error.what());
    errors::PendingError pending;
    pending.message = masked(message);
    pending.path = errors::pathFor(message);
    pending.connectionLost = errors::isConnectionLost(error);
    pending.kind = errors::kindOf(error);

    if (!m_sequencer.canRunNow(pending)) {
        if (!m_sequencer.enqueue(pending))
            ModuleApplication::showDefault(pending.message);
        return;
    }
    // Whatever happens to this error, the ones that wait behind it are shown.
    struct Drain
    {
        TF_Erro* self;
        ~Drain() { self->scheduleDrain(); }
    } drain{this};
    run(pending);
}

void TF_Erro::scheduleDrain()
{
    if (m_drainScheduled || m_sequencer.queued() == 0)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_drainScheduled = false;
            drainQueued();
        },
        Qt::QueuedConnection);
}

void TF_Erro::drainQueued() noexcept
{
    while (std::optional<errors::PendingError> next = m_sequencer.takeRunnable()) {
        try {
            run(*next);
        } catch (const Abort&) {
        } catch (const std::exception& e) {
            ModuleApplication::showDefault(QString::fromUtf8(e.what()));
        } catch (...) {
            ModuleApplication::showDefault(QStringLiteral("Erro desconhecido."));
        }
    }
}

void TF_Erro::run(const errors::PendingError& error)
{
    try {
        // A failure the user can act on reads in the session's language with
        // what to do; the server's text stays as the technical one.
        if (error.path == errors::ErrorPath::Translated) {
            if (error.kind != errors::ErrorKind::Other) {
                showKnown(error.kind, error.message);
                return;
            }
            if (error.connectionLost) {
                showKnown(errors::ErrorKind::ConnectionLost, error.message);
                return;
            }
        }
        if (error.path == errors::ErrorPath::Inconsistencies)
            runInconsistencies(error);
        else
            runTranslated(error);
    } catch (const Abort&) {
        throw;
    } catch (const HandlerFailure&) {
        throw;
    } catch (const std::exception& e) {
        // A step failed. When the database cannot be used (gone, damaged,
        // refused), the dialog says so; any other failure leaves the handler.
        const auto* dbError = dynamic_cast<const db::DatabaseError*>(&e);
        const QString text = masked(dbError ? dbError->message() : QString::fromUtf8(e.what()));
        errors::ErrorKind kind = errors::kindOf(e);
        if (kind == errors::ErrorKind::Other && errors::isConnectionLost(e))
            kind = errors::ErrorKind::ConnectionLost;
        if (kind != errors::ErrorKind::Other && !m_sequencer.dialogShown()) {
            showKnown(kind, error.message + QStringLiteral("\n") + text);
            return;
        }
        throw HandlerFailure(text.toStdString());
    }
}

void TF_Erro::runInconsistencies(const errors::PendingError& error)
{
    // 1. Record the pending inconsistencies; a failure ends everything here.
    //    A connection that may not write cannot record them: the dialog says
    //    that the list needs the primary server.
    try {
        executar(errors::gravaInconsistenciaSql());
    } catch (const db::DatabaseError& e) {
        if (!errors::needsPrimary(e.code()))
            throw;
        sMensagemTecnica = error.message + QStringLiteral("\n") + masked(e.message());
        Memo1->setPlainText(errors::precisaServidorPrincipalTexto());
        showModal();
        return;
    }

    m_sequencer.enterInconsistencies();
    std::exception_ptr windowFailure;
    QPointer<TF_ProcessarContabilizacaoInconsistencia> window;
    try {
        // 2. The window, created through the application object; its list is
        //    read again now that the inconsistencies are recorded.
        window = new TF_ProcessarContabilizacaoInconsistencia;
        if (ModuleApplication* app = ModuleApplication::instance())
            app->ownWindow(window);
        F_ProcessarContabilizacaoInconsistencia = window;
        window->FormCreate(window);
        window->Q_Inconsistencia->close();
        window->Q_Inconsistencia->open();
        if (!window->Q_Inconsistencia->isEmpty())
            window->exec();
    } catch (...) {
        windowFailure = std::current_exception();
    }
    m_sequencer.leaveInconsistencies();
    // 3. Whatever happened: release the window, then clear the lists.
    if (window) {
        if (F_ProcessarContabilizacaoInconsistencia == window)
            F_ProcessarContabilizacaoInconsistencia = nullptr;
        window->hide();
        window->deleteLater();
    }
    executar(errors::zeraInconsistenciaSql());
    if (windowFailure)
        std::rethrow_exception(windowFailure);
    // 4. Nothing of the error itself is shown.
}

void TF_Erro::runTranslated(const errors::PendingError& error)
{
    sMensagemTecnica = error.message;
    QString texto;
    {
        db::Query q;
        q.setSqlText(errors::mensagemErroSql());
        q.paramByName(QStringLiteral("1")).setText(error.message);
        q.open();
        if (!q.eof())
            texto = q.fieldByName(QStringLiteral("mensagem")).asString();
    }
    Memo1->setPlainText(masked(texto));
    showModal();
}

void TF_Erro::showKnown(errors::ErrorKind kind, const QString& technical)
{
    sMensagemTecnica = technical;
    Memo1->setPlainText(errors::kindText(kind, msgDlgLanguage()));
    showModal();
}

void TF_Erro::showModal()
{
    const errors::ErrorDialogTexts texts = errors::errorDialogTexts(msgDlgLanguage());
    setWindowTitle(texts.title);
    SpeedButton1->setText(texts.ok);
    Copiarinformaestcnicas1->setText(texts.copy);
    Fechar1->setText(texts.close);
    m_sequencer.setDialogShown(true);
    struct Shown
    {
        errors::ErrorSequencer& s;
        ~Shown() { s.setDialogShown(false); }
    } shown{m_sequencer};
    exec();
}

} // namespace norva
