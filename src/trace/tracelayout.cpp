/*
 * Turns a TraceResult into a printable report and writes it as PDF. The constructor puts the
 * summary lines and then, unless summaryOnly is set, every traced box into one TableDataSource
 * with a fixed column list. It then builds a landscape report over that source: a page header with
 * the start, direction, moment and counts, a group on PARTE (summary or detail), a sub-group on
 * SUBGRUPO (section or level), and a detail band. Before-print hooks compare each row's PARTE with
 * the localized "Resumo" text to decide whether summary or detail columns are shown. writeTracePdf
 * runs the report through a Paginator into a PdfPageSink and commits the OutputFile only after the
 * sink has finished.
 */
#include "tracelayout.h"

#include "outputfile.h"
#include "pagerenderer.h"
#include "paginator.h"
#include "report.h"

namespace norva::trace {

namespace {

// Language 2 picks Spanish and 3 picks English; every other value, 1 and out-of-range values
// included, gets Portuguese. The literals are read as UTF-8, so accented captions must stay UTF-8
// in the source.
QString tr3(int language, const char* pt, const char* es, const char* en)
{
    return QString::fromUtf8(language == 2 ? es : language == 3 ? en : pt);
}

} // namespace

// Box and ShippingList starts are captioned by their id; Code falls out of the switch to the
// trimmed code. For example, a Box start with id 42 in language 3 gives "Box 42".
QString startCaption(const TraceResult& result, int language)
{
    switch (result.start.kind) {
    case TraceStart::Kind::Box:
        return tr3(language, "Caixa %1", "Caja %1", "Box %1").arg(result.start.id);
    case TraceStart::Kind::ShippingList:
        return tr3(language, "Romaneio %1", "Romaneo %1", "Shipping list %1").arg(result.start.id);
    case TraceStart::Kind::Code:
        break;
    }
    return tr3(language, "Código %1", "Código %1", "Code %1").arg(result.start.code.trimmed());
}

// Both leaves the switch and shares the final return, so that return is the caption for both
// directions together.
QString directionCaption(Direction d, int language)
{
    switch (d) {
    case Direction::Back:
        return tr3(language, "Origem", "Origen", "Back");
    case Direction::Forward:
        return tr3(language, "Destino", "Destino", "Forward");
    case Direction::Both:
        break;
    }
    return tr3(language, "Origem e destino", "Origen y destino", "Both");
}

// Maps the summary section keys set on SummaryRow::secao to captions. A key not listed here is
// printed as it stands.
QString sectionCaption(const QString& secao, int language)
{
    if (secao == u"TOTAL")
        return tr3(language, "Total das caixas alcançadas", "Total de las cajas alcanzadas",
                   "All boxes reached");
    if (secao == u"ESTOQUE")
        return tr3(language, "Em estoque, por câmara", "En stock, por cámara",
                   "In stock, by chamber");
    if (secao == u"EXPEDIDA")
        return tr3(language, "Expedidas, por romaneio e país", "Expedidas, por romaneo y país",
                   "Shipped, by shipping list and country");
    if (secao == u"INVENTARIO")
        return tr3(language, "Baixadas em inventário", "Dadas de baja en inventario",
                   "Written off in an inventory");
    if (secao == u"REPROCESSADA")
        return tr3(language, "Consumidas em reprocesso", "Consumidas en reproceso",
                   "Consumed by reprocessing");
    if (secao == u"REQUISITADA")
        return tr3(language, "Requisitadas", "Requisadas", "Taken by requisition");
    if (secao == u"ABATE")
        return tr3(language, "Origem: datas de abate", "Origen: fechas de faena",
                   "Origin: slaughter dates");
    if (secao == u"TABELA")
        return tr3(language, "Origem: tabelas de produção", "Origen: tablas de producción",
                   "Origin: production tables");
    if (secao == u"NOTA")
        return tr3(language, "Origem: notas de entrada", "Origen: facturas de entrada",
                   "Origin: entry invoices");
    if (secao == u"BOLETIM")
        return tr3(language, "Origem: devoluções", "Origen: devoluciones", "Origin: returns");
    return secao;
}

// The values passed to appendRow are positional against the column list, so reordering columns
// means reordering every appendRow list. Summary rows fill only the first eight columns, and
// detail rows leave CHAVE and CAIXAS null.
TraceLayout::TraceLayout(const TraceResult& result, int language, bool summaryOnly)
{
    // PARTE and SUBGRUPO are the group keys. Because groups break whenever the key changes, the
    // summary rows are appended first so the whole summary prints before the detail.
    const QStringList columns = {"PARTE",   "SUBGRUPO", "TITULO",   "CHAVE",   "CAIXAS",
                                 "PECAS",   "LIQUIDO",  "BRUTO",    "NIVEL",   "CAIXA",
                                 "CODIGO",  "PRODUTO",  "SITUACAO", "LIGACAO", "DOCUMENTO",
                                 "DESTINO", "MARCA"};
    m_rows = std::make_unique<engine::TableDataSource>(columns);
    const QString resumo = tr3(language, "Resumo", "Resumen", "Summary");
    const QString detalhe =
        tr3(language, "Detalhe por nível", "Detalle por nivel", "Detail by level");
    // Each summary row takes the localized "Resumo" as its part and the raw section key as its
    // sub-group, so consecutive lines of one section print under one section caption.
    for (const SummaryRow& s : result.summary)
        m_rows->appendRow({resumo, s.secao, sectionCaption(s.secao, language), s.chave,
                           qlonglong(s.caixas), s.quantidadePecas, s.pesoLiquido, s.pesoBruto});
    if (!summaryOnly)
        for (const TraceRow& r : result.rows) {
            // arg keeps the sign of negative levels, and positive levels get an explicit "+". For
            // example, -2 gives "Nível -2 (origem)" and 3 gives "Nível +3 (destino)".
            const QString nivel =
                r.nivel == 0 ? tr3(language, "Nível 0: caixas do início",
                                   "Nivel 0: cajas del inicio", "Level 0: the start's boxes")
                : r.nivel < 0
                    ? tr3(language, "Nível %1 (origem)", "Nivel %1 (origen)", "Level %1 (back)")
                          .arg(r.nivel)
                    : tr3(language, "Nível +%1 (destino)", "Nivel +%1 (destino)",
                          "Level +%1 (forward)")
                          .arg(r.nivel);
            // The level key is offset by 1000, so -2 becomes "N998", 0 becomes "N1000" and 3
            // becomes "N1003", one key per level. Rows arrive ordered by level, so each level
            // forms one sub-group. The product shows as "code - description" unless the code is 0.
            m_rows->appendRow(
                {detalhe, QStringLiteral("N%1").arg(r.nivel + 1000), nivel, QVariant(), QVariant(),
                 r.quantidadePecas, r.pesoLiquido, r.pesoBruto, qlonglong(r.nivel),
                 qlonglong(r.idLoteEntrada), r.rastreabilidade,
                 r.codigoProduto == 0
                     ? r.descricaoProduto
                     : QStringLiteral("%1 - %2").arg(r.codigoProduto).arg(r.descricaoProduto),
                 situacaoText(r.situacao), ligacaoText(r.ligacao), r.documento, r.destino,
                 r.marca});
        }

    // The report keeps a raw pointer to m_rows. m_rows is declared before m_report, so the report
    // is destroyed first and never outlives the data source it reads.
    m_report = std::make_unique<engine::Report>(QStringLiteral("ppRastreio"));
    engine::Report& rep = *m_report;
    rep.pageSetup().orientation = QPageLayout::Landscape;
    rep.setDataSource(m_rows.get());
    // Using the trace's moment makes the footer's print date match the header's "traced at" text.
    // When the moment is invalid, no date is set here.
    if (result.momento.isValid())
        rep.setPrintDateTime(result.momento);

    engine::FontSpec title;
    title.pointSize = 12;
    title.bold = true;
    engine::FontSpec bold;
    bold.bold = true;
    const engine::FontSpec plain;
    using engine::Alignment;

    engine::Band& header = rep.pageHeader();
    header.setHeight(20);
    header.addLabel(QStringLiteral("lblTitulo"), QRectF(0, 0, 200, 6),
                    tr3(language, "Rastreamento de Lote", "Rastreo de Lote", "Lot Trace"), title);
    header.addSystemText(QStringLiteral("ppSystemVariable1"), QRectF(230, 0, 54, 5),
                         engine::SystemText::Field::PageNumber, plain, Alignment::Right);
    // An invalid moment leaves the "traced at" field empty in the header line.
    const QString momento = result.momento.isValid()
                                ? result.momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                                : QString();
    header.addLabel(QStringLiteral("lblInicio"), QRectF(0, 7, 284, 4.5),
                    QStringLiteral("%1: %2    %3: %4    %5: %6")
                        .arg(tr3(language, "Início", "Inicio", "Start"), result.startText,
                             tr3(language, "Sentido", "Sentido", "Direction"),
                             directionCaption(result.start.direction, language),
                             tr3(language, "Rastreado em", "Rastreado el", "Traced at"), momento),
                    bold);
    // Each arg fills the lowest remaining placeholder in turn. For example: "Caixas alcançadas: 12
    // Níveis: -2 a 3    Ciclos: 1".
    QString notes =
        QStringLiteral("%1: %2    %3: %4 a %5    %6: %7")
            .arg(tr3(language, "Caixas alcançadas", "Cajas alcanzadas", "Boxes reached"))
            .arg(result.rows.size())
            .arg(tr3(language, "Níveis", "Niveles", "Levels"))
            .arg(result.minLevel)
            .arg(result.maxLevel)
            .arg(tr3(language, "Ciclos", "Ciclos", "Cycles"))
            .arg(result.cycles);
    // The note shows the configured limit from the start, not the deepest level reached; that
    // depth is already shown in the level range.
    if (result.depthLimitReached)
        notes +=
            QStringLiteral("    ") + tr3(language, "Limite de profundidade (%1 níveis) atingido",
                                         "Límite de profundidad (%1 niveles) alcanzado",
                                         "Depth limit (%1 levels) reached")
                                         .arg(result.start.depthLimit);
    header.addLabel(QStringLiteral("lblNotas"), QRectF(0, 12, 284, 4.5), notes, plain);
    header.addLine(QStringLiteral("linCabecalho"), QRectF(0, 18, 284, 1),
                   engine::Line::Position::Top);

    // Part: the summary, then the detail; each with its column captions.
    engine::Group& parte = rep.addGroup(QStringLiteral("ppGroupParte"), QStringLiteral("PARTE"));
    engine::Band& parteHeader = parte.header();
    parteHeader.setHeight(11);
    parteHeader.addDataText(QStringLiteral("txtParte"), QRectF(0, 1, 200, 5),
                            QStringLiteral("PARTE"), title);
    // detail true means the caption shows only in the detail part. Of the captions with detail
    // false, capChave and capCaixas show only in the summary, and pieces and weights show in both
    // parts.
    struct Caption
    {
        const char* name;
        double x, w;
        const char *pt, *es, *en;
        Alignment align;
        bool detail;
    };
    const Caption captions[] = {
        {"capChave", 10, 112, "Onde / origem", "Dónde / origen", "Where / origin", Alignment::Left,
         false},
        {"capCaixas", 100, 22, "Caixas", "Cajas", "Boxes", Alignment::Right, false},
        {"capNivel", 0, 10, "Nível", "Nivel", "Level", Alignment::Left, true},
        {"capCaixa", 10, 20, "Caixa", "Caja", "Box", Alignment::Left, true},
        {"capCodigo", 30, 32, "Rastreabilidade", "Trazabilidad", "Traceability", Alignment::Left,
         true},
        {"capProduto", 62, 60, "Produto", "Producto", "Product", Alignment::Left, true},
        {"capPecas", 122, 15, "Peças", "Piezas", "Pieces", Alignment::Right, false},
        {"capLiquido", 137, 18, "Peso líq.", "Peso neto", "Net wt.", Alignment::Right, false},
        {"capBruto", 155, 18, "Peso bruto", "Peso bruto", "Gross wt.", Alignment::Right, false},
        {"capSituacao", 174, 24, "Situação", "Situación", "State", Alignment::Left, true},
        {"capLigacao", 199, 20, "Ligação", "Enlace", "Link", Alignment::Left, true},
        {"capDocumento", 219, 20, "Documento", "Documento", "Document", Alignment::Left, true},
        {"capDestino", 239, 36, "Onde está", "Dónde está", "Where now", Alignment::Left, true},
        {"capMarca", 275, 9, "Marca", "Marca", "Mark", Alignment::Left, true},
    };
    std::vector<std::pair<engine::Label*, bool>> captionLabels;
    for (const Caption& c : captions)
        captionLabels.push_back(
            {parteHeader.addLabel(QString::fromLatin1(c.name), QRectF(c.x, 6.5, c.w, 4),
                                  tr3(language, c.pt, c.es, c.en), bold, c.align),
             c.detail});
    const QString resumoPart = resumo;
    // The hook captures copies of the label pointers and the localized part name. The pointers
    // must stay valid while the report lives, and the part test works only because PARTE holds
    // exactly this text for summary rows.
    parteHeader.setBeforePrint([captionLabels, resumoPart](const engine::Row& row) {
        const bool isDetail = row.text(QStringLiteral("PARTE")) != resumoPart;
        for (const auto& [label, detailOnly] : captionLabels) {
            const QString n = label->name();
            // Summary-only captions are picked by name, so renaming capChave or capCaixas would
            // make them visible in the detail part too.
            const bool summaryOnlyCaption = n == u"capChave" || n == u"capCaixas";
            label->setVisible(detailOnly ? isDetail : summaryOnlyCaption ? !isDetail : true);
        }
    });

    // Sub-group: a section of the summary, or a level of the detail.
    engine::Group& sub = rep.addGroup(QStringLiteral("ppGroupNivel"), QStringLiteral("SUBGRUPO"));
    sub.header().setHeight(5);
    sub.header().addDataText(QStringLiteral("txtTitulo"), QRectF(0, 0.5, 200, 4.5),
                             QStringLiteral("TITULO"), bold);

    engine::Band& detail = rep.detail();
    detail.setHeight(4);
    // Elements in these two lists are switched per row. Pieces and weights are added outside both
    // lists, so they print on every row.
    std::vector<engine::Element*> summaryElements;
    std::vector<engine::Element*> detailElements;
    summaryElements.push_back(detail.addDataText(QStringLiteral("txtChave"), QRectF(10, 0, 88, 4),
                                                 QStringLiteral("CHAVE"), plain));
    // "#,0;-#,0" is a positive;negative pattern; the detail's weight columns add three decimals.
    summaryElements.push_back(detail.addDataText(QStringLiteral("txtCaixas"), QRectF(100, 0, 22, 4),
                                                 QStringLiteral("CAIXAS"), plain, Alignment::Right,
                                                 QStringLiteral("#,0;-#,0")));
    struct DetailColumn
    {
        const char* name;
        const char* column;
        double x, w;
        Alignment align;
    };
    const DetailColumn detailColumns[] = {
        {"txtNivel", "NIVEL", 0, 10, Alignment::Left},
        {"txtCaixa", "CAIXA", 10, 20, Alignment::Left},
        {"txtCodigo", "CODIGO", 30, 32, Alignment::Left},
        {"txtProduto", "PRODUTO", 62, 59, Alignment::Left},
        {"txtSituacao", "SITUACAO", 174, 24, Alignment::Left},
        {"txtLigacao", "LIGACAO", 199, 20, Alignment::Left},
        {"txtDocumento", "DOCUMENTO", 219, 20, Alignment::Left},
        {"txtDestino", "DESTINO", 239, 36, Alignment::Left},
        {"txtMarca", "MARCA", 275, 9, Alignment::Left},
    };
    for (const DetailColumn& c : detailColumns)
        detailElements.push_back(detail.addDataText(QString::fromLatin1(c.name),
                                                    QRectF(c.x, 0, c.w, 4),
                                                    QString::fromLatin1(c.column), plain, c.align));
    detail.addDataText(QStringLiteral("txtPecas"), QRectF(122, 0, 15, 4), QStringLiteral("PECAS"),
                       plain, Alignment::Right, QStringLiteral("#,0;-#,0"));
    detail.addDataText(QStringLiteral("txtLiquido"), QRectF(137, 0, 18, 4),
                       QStringLiteral("LIQUIDO"), plain, Alignment::Right,
                       QStringLiteral("#,0.000;-#,0.000"));
    detail.addDataText(QStringLiteral("txtBruto"), QRectF(155, 0, 18, 4), QStringLiteral("BRUTO"),
                       plain, Alignment::Right, QStringLiteral("#,0.000;-#,0.000"));
    // Visibility is set again before each detail row, so a summary row after a detail row, or the
    // reverse, never keeps the previous row's columns.
    detail.setBeforePrint([summaryElements, detailElements, resumoPart](const engine::Row& row) {
        const bool isDetail = row.text(QStringLiteral("PARTE")) != resumoPart;
        for (engine::Element* e : summaryElements)
            e->setVisible(!isDetail);
        for (engine::Element* e : detailElements)
            e->setVisible(isDetail);
    });

    // The footer's print date is the trace moment whenever setPrintDateTime ran above.
    engine::Band& footer = rep.pageFooter();
    footer.setHeight(5);
    footer.addSystemText(QStringLiteral("ppSystemVariable2"), QRectF(0, 1, 80, 4),
                         engine::SystemText::Field::PrintDateTime, plain);
}

TraceLayout::~TraceLayout() = default;

// Counts summary lines plus boxes, or only summary lines when summaryOnly is set.
qint64 TraceLayout::rowCount() const
{
    return m_rows->rowCount();
}

// The inner scope destroys the sink and paginator before commit, so the file is committed only
// after finish has completed the PDF. An exception from run or finish skips the commit, and the
// returned count is the page total that finish reports.
int writeTracePdf(const TraceResult& result, const QString& path, int language, bool summaryOnly)
{
    TraceLayout layout(result, language, summaryOnly);
    OutputFile file(path);
    int pages = 0;
    {
        engine::PdfPageSink pdf(
            &file.device(), tr3(language, "Rastreamento de Lote", "Rastreo de Lote", "Lot Trace"));
        engine::Paginator paginator(layout.report(), pdf);
        paginator.run();
        pages = pdf.finish();
    }
    file.commit();
    return pages;
}

} // namespace norva::trace
