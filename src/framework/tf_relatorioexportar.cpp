/*
 * Export window built on TF_Consult_Form5: B_Localiza becomes "Salvar", and the client area offers
 * a format list (Excel or PDF) and a path with a file button. exportar_relatorio creates it on the
 * stack, gives it the query and report, and runs it modally. B_LocalizaClick passes the chosen
 * format, the path, the query and the report to exporting::salvarExportacao. The export's messages
 * and questions are shown through WindowMessages as the module's message boxes. When the export
 * returns false, the focus goes back to the path field.
 */
#include "tf_relatorioexportar.h"

#include "messagedlg.h"
#include "moduleapplication.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>

namespace norva {

namespace {

// The export's messages as the module's message boxes: caption and buttons
// in the session's language, or the caption the message brings.
class WindowMessages : public exporting::ExportMessages
{
public:
    // The parent is not owned; it only becomes the parent of each message box.
    explicit WindowMessages(QWidget* parent) : m_parent(parent) {}

    void show(exporting::MessageKind kind, const QString& text, const QString& caption) override
    {
        run(kind, text, caption, {MsgDlgBtn::OK});
    }
    bool ask(exporting::MessageKind kind, const QString& text, const QString& caption) override
    {
        // True only when the pressed button's object name is "mbYes", the name this code expects
        // createMessageDlg to give the Yes button; any other name, or none, counts as no.
        return run(kind, text, caption, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == QStringLiteral("mbYes");
    }

private:
    // The object name of the button pressed.
    QString run(exporting::MessageKind kind, const QString& text, const QString& caption,
                std::initializer_list<MsgDlgBtn> buttons)
    {
        // Warning stays Warning and Question becomes Confirmation; every other kind is shown as
        // Information.
        MsgDlgType type = MsgDlgType::Information;
        if (kind == exporting::MessageKind::Warning)
            type = MsgDlgType::Warning;
        else if (kind == exporting::MessageKind::Question)
            type = MsgDlgType::Confirmation;
        // CRLF pairs become single newlines, e.g. "Linha1\r\nLinha2" becomes "Linha1\nLinha2". The
        // unique_ptr deletes the box once this method returns.
        std::unique_ptr<QMessageBox> box(
            createMessageDlg(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                             type, buttons, m_parent));
        // An empty caption keeps the one createMessageDlg set.
        if (!caption.isEmpty())
            box->setWindowTitle(caption);
        box->exec();
        // With no clicked button, the result is an empty name.
        return box->clickedButton() ? box->clickedButton()->objectName() : QString();
    }

    QWidget* m_parent;
};

// A small open folder, drawn here, for the file button.
QIcon folderIcon()
{
    // Coordinates at half pixels put the 1-pixel antialiased outlines on pixel centres, so the
    // lines stay sharp.
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
    p.drawRect(QRectF(1.5, 5.5, 13, 8));
    p.setBrush(QColor(250, 220, 120));
    QPolygonF front;
    front << QPointF(3.5, 8.5) << QPointF(15, 8.5) << QPointF(13.5, 13.5) << QPointF(1.5, 13.5);
    p.drawPolygon(front);
    return QIcon(pix);
}

} // namespace

// The message sink is created here with this window as its parent, before the body runs.
TF_RelatorioExportar::TF_RelatorioExportar(QWidget* parent)
    : TF_Consult_Form5(parent), m_messages(std::make_unique<WindowMessages>(this))
{
    setObjectName(QStringLiteral("F_RelatorioExportar"));
    setWindowTitle(QStringLiteral("Exportar"));
    // The consult window's search button is reused as the save action; b_detalhe and b_imprime are
    // hidden because export does not use them.
    B_Localiza->setText(QStringLiteral("&Salvar"));
    B_Localiza->setToolTip(QStringLiteral("Salvar"));
    b_detalhe->hide();
    b_imprime->hide();

    Label1 = new QLabel(QStringLiteral("Formato"), ClientArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxComboFormaExportar = new QComboBox(ClientArea);
    cxComboFormaExportar->setObjectName(QStringLiteral("cxComboFormaExportar"));
    // Index 0 is Excel and index 1 is PDF; B_LocalizaClick depends on this order.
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
    b_arquivo->setIcon(folderIcon());
    // Never takes the focus, neither by Tab nor by click, so the path field keeps it.
    b_arquivo->setFocusPolicy(Qt::NoFocus);
    connect(b_arquivo, &QToolButton::clicked, this,
            [this] { ModuleApplication::guard(b_arquivo, [this] { b_arquivoClick(b_arquivo); }); });

    // Column 2 takes the extra width and row 2 the extra height, so the controls stay at the top
    // left when the window grows.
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
    // Added to a typed file name that has no suffix.
    SaveDialog1->setDefaultSuffix(QStringLiteral("xlsx"));
    // The same dialog on every platform; the export asks before replacing a
    // PDF, and a spreadsheet is replaced without a question.
    SaveDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);

    // Only an initial size; unlike the print base, this window is not fixed in size.
    resize(489, 168);
}

TF_RelatorioExportar::~TF_RelatorioExportar()
{
    // In a destructor the call resolves to this class's FormDestroy, whatever class derives from
    // it.
    ModuleApplication::guard(this, [this] { FormDestroy(this); });
}

void TF_RelatorioExportar::FormCreate(QObject* Sender)
{
    TF_Consult_Form5::FormCreate(Sender);
}

void TF_RelatorioExportar::FormShow(QObject* Sender)
{
    TF_Consult_Form5::FormShow(Sender);
    // Each showing starts with Excel selected, after the base's FormShow has run.
    cxComboFormaExportar->setCurrentIndex(0);
}

void TF_RelatorioExportar::FormDestroy(QObject* Sender)
{
    TF_Consult_Form5::FormDestroy(Sender);
}

void TF_RelatorioExportar::b_arquivoClick(QObject*)
{
    // Only an accepted dialog with at least one file changes the path; cancelling leaves the path
    // as it was.
    if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty())
        caminho->setText(SaveDialog1->selectedFiles().constFirst());
}

void TF_RelatorioExportar::B_LocalizaClick(QObject* Sender)
{
    // The base handling runs first. A current index of 1 selects PDF; any other index, including
    // -1 for an empty list, selects Excel.
    TF_Consult_Form5::B_LocalizaClick(Sender);
    const auto formato = cxComboFormaExportar->currentIndex() == 1
                             ? exporting::FormatoExportacao::Pdf
                             : exporting::FormatoExportacao::Excel;
    // On failure the focus goes back to the path, so the user can correct it and save again.
    if (!exporting::salvarExportacao(formato, caminho->text(), Q_Registro, ppRelatorio,
                                     *m_messages))
        caminho->setFocus();
}

void exportar_relatorio(db::Query* Q_Registro, engine::Report* ppRelatorio, int NumeroTotalColunas,
                        QWidget* parent)
{
    // The window lives on the stack and is destroyed when exec returns; the query and report are
    // only pointed to, so they must stay alive until then.
    TF_RelatorioExportar window(parent);
    window.Q_Registro = Q_Registro;
    window.ppRelatorio = ppRelatorio;
    window.NumeroTotalColunas = NumeroTotalColunas;
    window.exec();
}

} // namespace norva
