/*
 * A standalone dialog base, not derived from the TF_ forms. It builds a white 37-pixel strip of
 * its own QToolButtons, a sunken line and a ClientArea that takes the remaining height. It binds
 * Sair and Localizar to virtual handlers under ModuleApplication::guard. It runs FormCreate on the
 * first show event and FormShow on every show event, those sent by the window system included.
 * Escape and Enter are handled in keyPressEvent.
 */
#include "exportwindowbase.h"

#include "moduleapplication.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace norva {

ExportWindowBase::ExportWindowBase(QWidget* parent) : QDialog(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setFixedHeight(37);
    Panel_ToolBar->setAutoFillBackground(true);
    QPalette pal = Panel_ToolBar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Panel_ToolBar->setPalette(pal);
    Panel_ToolBar->setFrameShape(QFrame::NoFrame);
    m_strip = new QHBoxLayout(Panel_ToolBar);
    // The 5 and 3 pixel margins centre the 26-pixel buttons in the 37-pixel strip with one pixel
    // to spare.
    m_strip->setContentsMargins(0, 5, 0, 3);
    m_strip->setSpacing(0);
    outer->addWidget(Panel_ToolBar);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    outer->addWidget(bevel);
    ClientArea = new QWidget(this);
    outer->addWidget(ClientArea, 1);

    // Buttons appear left to right in the order they are added; the stretch added after the last
    // one keeps them at the left end.
    B_Sair = addSpeedButton(QStringLiteral("B_Sair"), tr("&Sair"), tr("Fechar a janela"));
    auto* divider = new QFrame(Panel_ToolBar);
    divider->setFixedWidth(8);
    m_strip->addWidget(divider);
    B_Localiza =
        addSpeedButton(QStringLiteral("B_Localiza"), tr("&Localizar"), tr("Localiza um registro"));
    b_detalhe = addSpeedButton(QStringLiteral("b_detalhe"), tr("&Detalhes"),
                               tr("Exibir detalhes do item selecionado"));
    b_imprime = addSpeedButton(QStringLiteral("b_imprime"), tr("&Imprime"),
                               tr("Imprimir os dados da consulta"));
    b_grafico = addSpeedButton(QStringLiteral("b_grafico"), tr("&Gráfico"),
                               tr("Exibir o gráfico da consulta"));
    b_grafico->hide();
    m_strip->addStretch(1);
    connect(B_Sair, &QToolButton::clicked, this,
            [this] { ModuleApplication::guard(B_Sair, [this] { B_SairClick(B_Sair); }); });
    connect(B_Localiza, &QToolButton::clicked, this, [this] {
        ModuleApplication::guard(B_Localiza, [this] { B_LocalizaClick(B_Localiza); });
    });
}

ExportWindowBase::~ExportWindowBase() = default;

QToolButton* ExportWindowBase::addSpeedButton(const QString& name, const QString& caption,
                                              const QString& hint)
{
    // Each button has a fixed 65 x 26 size, a bold caption and navy text (0, 0, 128); auto-raise
    // draws its border only under the mouse.
    auto* b = new QToolButton(Panel_ToolBar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(65, 26);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    b->setPalette(pal);
    m_strip->addWidget(b);
    return b;
}

void ExportWindowBase::FormCreate(QObject*)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ExportWindowBase::FormShow(QObject*) {}

void ExportWindowBase::FormDestroy(QObject*) {}

void ExportWindowBase::B_LocalizaClick(QObject*)
{
    // Clearing the focus makes the edited field run its focus-out handling before a derived
    // window's search.
    if (QWidget* w = focusWidget())
        w->clearFocus();
}

void ExportWindowBase::B_SairClick(QObject*)
{
    close();
}

void ExportWindowBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_created makes FormCreate run only on the first show; FormShow runs on every show event
    // after it.
    if (!m_created) {
        m_created = true;
        ModuleApplication::guard(this, [this] { FormCreate(this); });
    }
    ModuleApplication::guard(this, [this] { FormShow(this); });
}

void ExportWindowBase::keyPressEvent(QKeyEvent* event)
{
    // Escape closes through "Sair"; Enter moves to the next field.
    if (event->key() == Qt::Key_Escape) {
        B_Sair->click();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace norva
