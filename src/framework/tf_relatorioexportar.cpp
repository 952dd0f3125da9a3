#include "tf_relatorioexportar.h"

#include "moduleapplication.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QToolButton>

namespace norva {

namespace {

// The export's messages as message boxes of the window.
class WindowMessages : public exporting::ExportMessages
{
public:
    explicit WindowMessages(QWidget* parent) : m_parent(parent) {}

    void show(exporting::MessageKind kind, const QString& text, const QString& caption) override
    {
        run(kind, text, caption, QMessageBox::Ok);
    }
    bool ask(exporting::MessageKind kind, const QString& text, const QString& caption) override
    {
        return run(kind, text, caption, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

private:
    int run(exporting::MessageKind kind, const QString& text, const QString& caption,
            QMessageBox::StandardButtons buttons)
    {
        QMessageBox box(m_parent);
        switch (kind) {
        case exporting::MessageKind::Information:
            box.setIcon(QMessageBox::Information);
            box.setWindowTitle(QStringLiteral("Informação"));
            break;
        case exporting::MessageKind::Warning:
            box.setIcon(QMessageBox::Warning);
            box.setWindowTitle(QStringLiteral("Aviso"));
            break;
        case exporting::MessageKind::Question:
            box.setIcon(QMessageBox::Question);
            box.setWindowTitle(QStringLiteral("Confirmação"));
            break;
        }
        if (!caption.isEmpty())
            box.setWindowTitle(caption);
        box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        box.setStandardButtons(buttons);
        if (QAbstractButton* b = box.button(QMessageBox::Yes))
            b->setText(QStringLiteral("&Sim"));
        if (QAbstractButton* b = box.button(QMessageBox::No))
            b->setText(QStringLiteral("&Não"));
        return box.exec();
    }

    QWidget* m_parent;
};

} // namespace

TF_RelatorioExportar::TF_RelatorioExportar(QWidget* parent)
    : ExportWindowBase(parent), m_messages(std::make_unique<WindowMessages>(this))
{
    setObjectName(QStringLiteral("F_RelatorioExportar"));
    setWindowTitle(QStringLiteral("Exportar"));
    B_Localiza->setText(QStringLiteral("&Salvar"));
    B_Localiza->setToolTip(QStringLiteral("Salvar"));
    b_detalhe->hide();
    b_imprime->hide();

    Label1 = new QLabel(QStringLiteral("Formato"), ClientArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxComboFormaExportar = new QComboBox(ClientArea);
    cxComboFormaExportar->setObjectName(QStringLiteral("cxComboFormaExportar"));
    cxComboFormaExportar->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
    cxComboFormaExportar->setFixedWidth(219);
    Label1->setBuddy(cxComboFormaExportar);
    Label11 = new QLabel(QStringLiteral("Caminho"), ClientArea);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caminho = new QLineEdit(ClientArea);
    caminho->setObjectName(QStringLiteral("caminho"));
    caminho->setFixedWidth(331);
    Label11->setBuddy(caminho);
    b_arquivo = new QToolButton(ClientArea);
    b_arquivo->setObjectName(QStringLiteral("b_arquivo"));
    b_arquivo->setFixedSize(20, 22);
    b_arquivo->setAutoRaise(true);
    b_arquivo->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    b_arquivo->setFocusPolicy(Qt::NoFocus);
    connect(b_arquivo, &QToolButton::clicked, this,
            [this] { ModuleApplication::guard(b_arquivo, [this] { b_arquivoClick(b_arquivo); }); });

    auto* grid = new QGridLayout(ClientArea);
    grid->setContentsMargins(12, 24, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(cxComboFormaExportar, 0, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(Label11, 1, 0);
    grid->addWidget(caminho, 1, 1);
    grid->addWidget(b_arquivo, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    setTabOrder(cxComboFormaExportar, caminho);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(QStringLiteral("xlsx"));
    // The same dialog on every platform; the export asks before replacing a
    // PDF, and a spreadsheet is replaced without a question.
    SaveDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);

    resize(489, 168);
}

TF_RelatorioExportar::~TF_RelatorioExportar()
{
    ModuleApplication::guard(this, [this] { FormDestroy(this); });
}

void TF_RelatorioExportar::FormCreate(QObject* Sender)
{
    ExportWindowBase::FormCreate(Sender);
}

void TF_RelatorioExportar::FormShow(QObject* Sender)
{
    ExportWindowBase::FormShow(Sender);
    cxComboFormaExportar->setCurrentIndex(0);
}

void TF_RelatorioExportar::FormDestroy(QObject* Sender)
{
    ExportWindowBase::FormDestroy(Sender);
}

void TF_RelatorioExportar::b_arquivoClick(QObject*)
{
    if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty())
        caminho->setText(SaveDialog1->selectedFiles().constFirst());
}

void TF_RelatorioExportar::B_LocalizaClick(QObject* Sender)
{
    ExportWindowBase::B_LocalizaClick(Sender);
    const auto formato = cxComboFormaExportar->currentIndex() == 1
                             ? exporting::FormatoExportacao::Pdf
                             : exporting::FormatoExportacao::Excel;
    if (!exporting::salvarExportacao(formato, caminho->text(), Q_Registro, ppRelatorio,
                                     *m_messages))
        caminho->setFocus();
}

void exportar_relatorio(db::Query* Q_Registro, engine::Report* ppRelatorio, int NumeroTotalColunas,
                        QWidget* parent)
{
    TF_RelatorioExportar window(parent);
    window.Q_Registro = Q_Registro;
    window.ppRelatorio = ppRelatorio;
    window.NumeroTotalColunas = NumeroTotalColunas;
    window.exec();
}

} // namespace norva
