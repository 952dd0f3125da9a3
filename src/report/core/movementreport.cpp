#include "movementreport.h"

#include "abort.h"
#include "backend.h"
#include "databasehelpers.h"
#include "errors.h"
#include "formatsettings.h"
#include "heap.h"
#include "movementengine.h"
#include "target.h"

#include <QFile>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <pthread.h>

static void initReportResources()
{
    Q_INIT_RESOURCE(report_core);
}

namespace norva::report {

using db::Query;

QString storedMovementQuery()
{
    initReportResources();
    QFile f(QStringLiteral(":/report/q_relatorio.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw db::DatabaseError(QStringLiteral("Texto da consulta do relatório não encontrado."),
                                QStringLiteral("NVDB-REPORT"));
    return QString::fromUtf8(f.readAll());
}

QStringList empresaQueryText()
{
    return {
        QStringLiteral("select /*PRG#8480*/ * from("),
        QStringLiteral("select codigo_empresa,"),
        QStringLiteral("       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social"),
        QStringLiteral("from norva_fis.empresa"),
        QStringLiteral("where NORVA.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA)=1"),
        QStringLiteral("union all"),
        QStringLiteral("select 0, '<Todas>' from dual"),
        QStringLiteral(")order by razao_social"),
    };
}

QStringList caixasRomaneioQueryText()
{
    return {
        QStringLiteral(" select le.id_lote_entrada  ,"),
        QStringLiteral("        r.sequencial_romaneio,"),
        QStringLiteral("        nvl(MAX(pe.data_faturamento) over(), trunc(SYSDATE)) data_base,"),
        QStringLiteral("        MIN(le.data_producao) over() menor_data_producao,"),
        QStringLiteral("        MAX(le.data_producao) over() maior_data_producao                  "
                       "            "),
        QStringLiteral("   from norva_ven.romaneio r, "),
        QStringLiteral("        norva_ven.pedido pe  ,"),
        QStringLiteral("        norva_ven.item_pedido it ,"),
        QStringLiteral("        norva_ven.item_pedido_lote itl ,"),
        QStringLiteral("        norva_pcp.lote_entrada le ,"),
        QStringLiteral("        norva_ven.produto p"),
        QStringLiteral("  where r.sequencial_romaneio = pe.sequencial_romaneio"),
        QStringLiteral("   and pe.sequencial_pedido  = it.sequencial_pedido"),
        QStringLiteral("   and it.sequencial_item_pedido = itl.sequencial_item_pedido"),
        QStringLiteral("   and le.id_item_pedido_lote    = itl.id_item_pedido_lote"),
        QStringLiteral("   and le.sequencial_produto  = p.sequencial_produto"),
        QStringLiteral("   and p.codigo_produto = decode(:codigo_produto, 0, p.codigo_produto, "
                       ":codigo_produto)     "),
        QStringLiteral("   and r.sequencial_romaneio  = :sequencial_romaneio "),
    };
}

QList<Empresa> empresas()
{
    Query q;
    q.setSql(empresaQueryText());
    q.open();
    QList<Empresa> list;
    for (; !q.eof(); q.next())
        list.append({q.fieldByName(QStringLiteral("codigo_empresa")).asInteger(),
                     q.fieldByName(QStringLiteral("razao_social")).asString()});
    return list;
}

QString descricaoRomaneio(qint64 romaneio, qint64 empresa)
{
    // The date and the plate are read apart and joined here, so that the
    // text is "dd/mm/yyyy - PLATE" on every backend, whatever date style the
    // connection has; the time of day of the list's date is left out.
    Query q;
    q.setSqlText(QStringLiteral(
        "SELECT DATA, PLACA_VEICULO FROM NORVA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO = :romaneio "
        "AND CODIGO_EMPRESA = DECODE(:empresa, 0, CODIGO_EMPRESA, :empresa)"));
    q.paramByName(QStringLiteral("romaneio")).setInteger(romaneio);
    q.paramByName(QStringLiteral("empresa")).setInteger(empresa);
    q.open();
    if (q.eof())
        return {};
    const QString data = q.field(0).isNull()
                             ? QString()
                             : FormatSettings::current().formatDate(q.field(0).asDateTime().date());
    return data + QStringLiteral(" - ") + q.field(1).asString();
}

namespace {

// Columns of the rows of Q_Relatorio (see sql/q_relatorio.sql).
enum Col
{
    K,
    ITEM,
    N1,
    N2,
    N3,
    N4,
    N5,
    N6,
    D1,
    D2,
    T1,
    T2,
    T3,
    T4,
    T5,
    T6,
    T7,
    N7,
    N8,
    N9,
    D3,
};

// Periods up to this many days find write-offs and consumption through
// their boxes.
constexpr qint64 kShortPeriodDays = 92;

// The filters on a box read once: its product's, and its item's table,
// product and mix.
constexpr std::uint16_t kBoxFilters =
    kResolveProduct | kResolveCompany | kResolveItemProduct | kResolveMix;

enum RowKind
{
    ItemRow = 0,
    ChamberRow = 9,
    DateFormRow = 10,
    BoxRow = 11,
    ProductRow = 12,
};

// Reads the rows of Q_Relatorio into a sink (the engine, or a
// MovementBuffer): texts by their bytes, dates and numbers without variants.
template <typename Sink> class MovementReader
{
public:
    // Without listarSemRastreabilidade, items without a traceability code
    // are left out with their movements. The query leaves out NULL codes;
    // this also leaves out a code stored as the empty text, which the server
    // keeps apart from NULL.
    MovementReader(db::RowStream& s, Sink& e, bool listarSemRastreabilidade)
        : m_s(s), m_e(e), m_listarSemRastreabilidade(listarSemRastreabilidade)
    {
    }

    // Returns the number of rows read.
    qint64 read(const std::function<void(qint64)>& progress)
    {
        if (m_s.columnCount() != D3 + 1)
            throw db::DatabaseError(QStringLiteral("A consulta do relatório devolveu %1 colunas.")
                                        .arg(m_s.columnCount()),
                                    QStringLiteral("NVDB-REPORT"));
        qint64 count = 0;
        while (m_s.next()) {
            const qint64 k = m_s.integer(K);
            if (k == BoxRow)
                box();
            else if (k >= 1 && k <= 8)
                movement(MovementKind(k));
            else if (k == ItemRow)
                item();
            else if (k == ChamberRow)
                m_e.addChamber(m_s.integer(ITEM), text(T1), text(T2));
            else if (k == DateFormRow)
                m_e.setDateSample(m_s.text(T1));
            else if (k == ProductRow)
                m_e.addProduct(m_s.integer(ITEM), std::uint8_t(m_s.integer(N1) & 7));
            if (progress && (++count & 0x3ffff) == 0)
                progress(count);
        }
        if (progress)
            progress(count);
        return count;
    }

private:
    // A text, or none for NULL and for the empty text, which is no value on
    // either backend (a traceability code stored as '' is no code).
    std::uint32_t text(int c)
    {
        if (m_s.isNull(c))
            return kNoText;
        if (m_s.bytesAreUtf8()) {
            const QByteArrayView b = m_s.bytes(c);
            return b.isEmpty() ? kNoText : m_e.texts().intern(b);
        }
        const QString t = m_s.text(c);
        return t.isEmpty() ? kNoText : m_e.texts().intern(t);
    }

    PackedDate date(int c)
    {
        db::DateTimeParts p;
        return m_s.dateTime(c, p) ? packDate(p) : kNullDate;
    }

    std::int64_t id(int c) { return m_s.isNull(c) ? kNullNumber : m_s.integer(c); }
    // number() gives 0 for NULL already.
    double value(int c) { return m_s.number(c); }

    void item()
    {
        MovementItem it;
        it.id = m_s.integer(ITEM);
        it.familiaQuebra = m_s.integer(N2);
        it.familiaNull = m_s.isNull(N3);
        it.codigoFamilia = m_s.integer(N3);
        it.tabela = id(N4);
        it.boxFlags = std::uint8_t(m_s.integer(N5) & 127);
        it.dataAbate = date(D1);
        it.rastreabilidade = text(T1);
        it.rastreabFormatada = text(T2);
        it.siglaTabela = text(T3);
        it.siglaItem = text(T4);
        it.codigoProduto = text(T5);
        it.descricaoProduto = text(T6);
        it.descricaoFamilia = text(T7);
        if (it.rastreabilidade == kNoText && !m_listarSemRastreabilidade)
            return; // its movements are dropped with it
        m_e.addItem(it);
    }

    // A box read once for its entry as the plant's own box and its
    // shipment: one movement for each that it has. Its item decides the
    // rest when the run finishes (ResolveFlag).
    void box()
    {
        MovementInput m = boxFigures();
        m.produto = m_s.integer(N2);
        if (!m_s.isNull(N7)) {
            m.kind = MovementKind::Production;
            m.resolve = kBoxFilters | kResolveLine | kResolveEntry;
            // The product's line decides between this and 1.
            m.quantidade = value(N4);
            m.data2 = date(D2);
            m_e.addMovement(m);
        }
        if (!m_s.isNull(N8)) {
            // 7: a box of the plant with a production date, 9: without one,
            // 8: a returned box.
            const qint64 exit = m_s.integer(N8);
            m.kind = exit == 8 ? MovementKind::ReturnShipment : MovementKind::Shipment;
            m.resolve = std::uint16_t(kBoxFilters | (exit == 8   ? kResolveReturned
                                                     : exit == 9 ? kResolveNeedsDate
                                                                 : 0));
            m.documento = id(N9);
            m.quantidade = 1;
            m.data2 = date(D3);
            m_e.addMovement(m);
        }
    }

    // What every movement of a box carries: its item, chamber, figures,
    // print date and certificate.
    MovementInput boxFigures()
    {
        MovementInput m;
        m.item = m_s.integer(ITEM);
        m.camara = id(N1);
        // Every figure is a number: 0 when the box has none (and the gross
        // weight when the weight or the tare is missing).
        m.pecas = value(N4);
        m.peso = value(N5);
        m.pesoBruto = m_s.isNull(N5) || m_s.isNull(N6) ? 0.0 : m_s.number(N5) + m_s.number(N6);
        m.data = date(D1);
        m.certificado = text(T1);
        return m;
    }

    void movement(MovementKind kind)
    {
        MovementInput m = boxFigures();
        m.kind = kind;
        m.documento = id(N2);
        m.quantidade = value(N3);
        // What each kind takes from its item and box's product (see the query).
        switch (kind) {
        case MovementKind::Reception:
        case MovementKind::Return:
            m.produto = m_s.integer(N7);
            m.quantidade = value(N4); // or 1, by the product's line
            m.resolve = kResolveProduct | kResolveLine | kResolveCompany | kResolveItemProduct |
                        kResolveMixUnlessDated;
            break;
        case MovementKind::WriteOff:
            m.resolve = kResolveItemProduct;
            break;
        case MovementKind::Consumption:
            m.resolve = kResolveItemProduct | kResolveMixUnlessUndated;
            break;
        default:
            break;
        }
        if (kind != MovementKind::Production)
            m.data2 = date(D2);
        if (kind == MovementKind::Consumption)
            m.siglaConsumo = text(T2);
        m_e.addMovement(m);
    }

    db::RowStream& m_s;
    Sink& m_e;
    bool m_listarSemRastreabilidade;
};

// The movements of the second part of a read on two connections, handed
// from the thread that reads them to the one that fills the engine in chunks,
// in the order read. The reading thread interns texts in a table of its own
// (the engine's belongs to the other thread); each chunk carries the texts
// first met in it, which the engine interns as each is first met again:
// the engine's texts come in the order one read would have given them.
class MovementBuffer
{
public:
    // The reading thread's side.
    TextTable& texts() { return m_texts; }
    void addMovement(const MovementInput& m)
    {
        m_filling.movements.push_back(m);
        if (m_filling.movements.size() == kChunk)
            publish();
    }
    // The second part holds the first row of the query (the server's date
    // form, which the first part gave) and boxes and movements only.
    void setDateSample(const QString&) {}
    void addItem(const MovementItem&) { unexpected(); }
    void addChamber(std::int64_t, std::uint32_t, std::uint32_t) { unexpected(); }
    void addProduct(std::int64_t, std::uint8_t) { unexpected(); }
    // The last chunk, and how the reading ended (null: at its last row).
    void finish(std::exception_ptr error)
    {
        if (!error) {
            try {
                publish();
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_error = error;
        }
        m_ready.notify_one();
    }

    // The engine's side: adds the movements as their chunks come, until the
    // reading has ended, and throws its failure. whileWaiting is called
    // every 20 ms while no chunk is ready. Each chunk goes back to the system
    // once it is in the engine, as the engine's own blocks grow by as much.
    void moveInto(MovementEngine& e, const std::function<void()>& whileWaiting)
    {
        constexpr std::uint32_t kUnmapped = kNoText - 1;
        std::vector<std::string> bytes;
        std::vector<std::uint32_t> map;
        auto mapped = [&](std::uint32_t t) {
            if (t == kNoText)
                return t;
            if (map[t] == kUnmapped)
                map[t] = e.texts().intern(QByteArrayView(bytes[t]));
            return map[t];
        };
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_ready.wait_for(lock, std::chrono::milliseconds(20),
                                      [this] { return !m_chunks.empty() || m_done; })) {
                    lock.unlock();
                    whileWaiting();
                    continue;
                }
                if (m_error)
                    std::rethrow_exception(m_error);
                if (m_chunks.empty())
                    return; // done
                chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
            for (std::string& t : chunk.newTexts) {
                bytes.push_back(std::move(t));
                map.push_back(kUnmapped);
            }
            for (MovementInput m : chunk.movements) {
                m.certificado = mapped(m.certificado);
                m.siglaConsumo = mapped(m.siglaConsumo);
                e.addMovement(m);
            }
        }
    }

private:
    static constexpr size_t kChunk = 1 << 14;
    struct Chunk
    {
        std::vector<MovementInput, MappedAllocator<MovementInput>> movements;
        std::vector<std::string> newTexts; // texts numbered from the last chunk's on
    };

    void publish()
    {
        Chunk chunk;
        chunk.movements.reserve(kChunk);
        std::swap(chunk, m_filling);
        for (; m_publishedTexts < m_texts.size(); ++m_publishedTexts)
            chunk.newTexts.push_back(m_texts.bytes(m_publishedTexts));
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_chunks.push_back(std::move(chunk));
        }
        m_ready.notify_one();
    }

    [[noreturn]] static void unexpected()
    {
        throw db::DatabaseError(
            QStringLiteral("A segunda parte da consulta do relatório devolveu uma linha que não é "
                           "de movimento."),
            QStringLiteral("NVDB-REPORT"));
    }

    TextTable m_texts;
    Chunk m_filling;
    std::uint32_t m_publishedTexts = 0;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Chunk> m_chunks;
    bool m_done = false;
    std::exception_ptr m_error;
};

// The query's text in the pieces a read on two connections puts together:
// the rows before the boxes (the date form, chambers, products, items), the
// boxes, and the other movements. Each piece after the first starts at its
// marker line; the marked UNION ALL lines are left out.
struct QueryPieces
{
    QString head;     // up to the boxes, without the UNION ALL before them
    QString firstRow; // the date form's row alone
    QString boxes;
    QString others;
};

std::optional<QueryPieces> splitQuery(const QString& text)
{
    const QString join = QStringLiteral("UNION ALL\n");
    const qsizetype boxes = text.indexOf(join + QStringLiteral("--#CAIXAS"));
    const qsizetype others = text.indexOf(join + QStringLiteral("--#OUTROS_MOVIMENTOS"));
    const qsizetype first = text.indexOf(QStringLiteral("\n") + join);
    if (boxes < 0 || others < boxes || first < 0 || first > boxes)
        return std::nullopt;
    QueryPieces p;
    p.head = text.left(boxes);
    p.firstRow = text.left(first + 1);
    p.boxes = text.mid(boxes + join.size(), others - boxes - join.size());
    p.others = text.mid(others + join.size());
    return p;
}

// A query on its own text with the values and planner settings of another.
void copyQuery(Query& from, Query& to, const QString& text)
{
    to.setSqlText(text);
    for (const QString& name : to.paramNames()) {
        const db::Param* p = from.findParam(name);
        if (p && p->isBound())
            to.paramByName(name).setValue(p->value());
    }
    for (const auto& [name, value] : from.plannerSettings())
        to.setPlannerSetting(name, value);
}

// Share of a long period whose boxes the first connection reads on the
// embedded backend. The first thread also reads the items and puts the
// second part's movements into the engine, but the second reads the other
// movements, which look their boxes up one by one: 0.5 to 0.65 measured
// alike on a year, 0.6 a little ahead.
constexpr double kFirstShareOfBoxes = 0.6;

} // namespace

MovementReportRun::MovementReportRun(QObject* parent)
    : QObject(parent), m_relatorio(new Query(this)), m_caixas(new Query(this))
{
    m_relatorio->setObjectName(QStringLiteral("Q_Relatorio"));
    m_caixas->setObjectName(QStringLiteral("Q_CaixasRomaneio"));
    m_relatorio->setSqlText(storedMovementQuery());
    m_caixas->setSql(caixasRomaneioQueryText());
    // The text as loaded; every run starts from it.
    m_sql = m_relatorio->sqlText();
}

MovementReportRun::~MovementReportRun() = default;

void MovementReportRun::setUniDirectional(bool on)
{
    m_relatorio->setUniDirectional(on);
}

MovementRows MovementReportRun::rows() const
{
    return MovementRows(m_result);
}

qint64 MovementReportRun::rowCount() const
{
    return m_result ? qint64(m_result->rowCount()) : 0;
}

HeaderTexts MovementReportRun::run(const MovementFilters& f)
{
    const FormatSettings& fs = FormatSettings::current();
    HeaderTexts h;
    h.layoutRomaneio = f.layoutRomaneio;

    m_result.reset();
    m_relatorio->clearSql();
    m_relatorio->setSqlText(m_sql);
    LimpaClausulaIn(1);
    m_relatorio->close();

    QDate periodFrom, periodTo;
    if (f.filtraRomaneio) {
        if (f.romaneio == 0) {
            if (m_warning)
                m_warning(QStringLiteral("Informe um Romaneio!"));
            abortSilently();
        }
        AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_FILTRA_DATA")}, true);
        AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_FILTRA_DATA_BASE")}, true);
        AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_FILTRA_ROMANEIO")}, true);
        m_caixas->close();
        m_caixas->paramByName(QStringLiteral("SEQUENCIAL_ROMANEIO")).setFloat(double(f.romaneio));
        m_caixas->paramByName(QStringLiteral("CODIGO_PRODUTO"))
            .setFloat(fs.parseNumber(f.produto.isEmpty() ? QStringLiteral("0") : f.produto));
        m_caixas->open();
        for (m_caixas->first(); !m_caixas->eof(); m_caixas->next())
            InsereClausulaIn(1, m_caixas->fieldByName(QStringLiteral("ID_LOTE_ENTRADA")).asFloat());
        // The dates of the last row: the same on every row of the list.
        auto day = [&](const char* field) {
            const db::Field fl = m_caixas->fieldByName(QString::fromLatin1(field));
            return fl.isNull() ? QDate() : fl.asDateTime().date();
        };
        m_relatorio->paramByName(QStringLiteral("DATA_BASE")).setDate(day("DATA_BASE"));
        periodFrom = day("MENOR_DATA_PRODUCAO");
        periodTo = day("MAIOR_DATA_PRODUCAO");
        m_relatorio->paramByName(QStringLiteral("DATA_INICIAL")).setDate(periodFrom);
        m_relatorio->paramByName(QStringLiteral("DATA_FINAL")).setDate(periodTo);
        h.periodoCaption = QStringLiteral("Romaneio:");
        h.periodoValue = f.romaneioTexto;
        h.dataBaseVisible = false;
    } else {
        AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_FILTRA_DATA")}, true);
        AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_FILTRA_DATA_BASE")}, true);
        AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_FILTRA_ROMANEIO")}, false);
        m_relatorio->paramByName(QStringLiteral("DATA_BASE")).setDate(f.dataBase);
        periodFrom = f.dataInicial;
        periodTo = f.dataFinal;
        m_relatorio->paramByName(QStringLiteral("DATA_INICIAL")).setDate(periodFrom);
        m_relatorio->paramByName(QStringLiteral("DATA_FINAL")).setDate(periodTo);
        h.periodoCaption = QStringLiteral("Data Produção:");
        h.periodoValue =
            fs.formatDate(f.dataInicial) + QStringLiteral(" a ") + fs.formatDate(f.dataFinal);
        h.dataBaseVisible = true;
    }

    // Write-offs and consumption by reprocessing are recorded apart from the
    // box: for a short period the boxes of the period are looked up among
    // them, for a longer one they are read whole and their boxes looked up.
    // The first reads about one index entry per box of the period, the
    // second one box per record of the database.
    const bool shortPeriod = periodFrom.isValid() && periodTo.isValid() &&
                             periodFrom.daysTo(periodTo) <= kShortPeriodDays;
    AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_SAIDAS_POR_CAIXA")}, shortPeriod);
    AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_SAIDAS_POR_REGISTRO")}, !shortPeriod);
    // Looking up a box by its key reads a page at random, which PostgreSQL
    // prices at four pages read in sequence by default (disks that seek): for
    // a long period it would rather read every box of the period again and
    // join the write-offs to them. The boxes of the period have just been
    // read whole by the branch before, so their pages are in memory, where a
    // page at random costs about as much as one in sequence.
    m_relatorio->clearPlannerSettings();
    if (!shortPeriod)
        m_relatorio->setPlannerSetting("random_page_cost", "1.1");
    // On the server the items of a short period are listed first and read
    // one by one (it misjudges how few they are otherwise); those of a longer
    // one, and every period on the embedded backend, where grouping the
    // period's boxes costs more than checking each item, are found by
    // checking each item. A shipping list gives its boxes' items.
    const bool itensAgrupados =
        shortPeriod && !f.filtraRomaneio && m_relatorio->backendKind() == db::BackendKind::Postgres;
    AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_ITENS_AGRUPADOS")}, itensAgrupados);
    AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_ITENS_DO_PERIODO")},
                     !itensAgrupados && !f.filtraRomaneio);
    // The boxes' orders: looked up for each box on the embedded backend,
    // where that is a key lookup only for the shipped ones, and for a short
    // period; joined first for a long period on the server, where each join
    // is a pass over every box of the period and the orders of every shipped
    // box cost about as much as one.
    const bool pedidosAgrupados =
        !shortPeriod && m_relatorio->backendKind() == db::BackendKind::Postgres;
    AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_PEDIDOS_AGRUPADOS")}, pedidosAgrupados);
    AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_PEDIDOS_POR_CAIXA")}, !pedidosAgrupados);
    // The chamber condition only filters when a chamber is chosen and
    // chambers break the report; otherwise it holds for every box.
    const bool filtraCamara = f.quebraCamara && f.camara != 0;
    AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_FILTRA_CAMARA")}, filtraCamara);
    // The company of a box's item is checked on the client; a chosen company
    // also keeps the other companies' boxes on the server.
    AlternaBlocosSql(*m_relatorio, {QStringLiteral("P_FILTRA_EMPRESA")}, f.empresa != 0);

    Query& q = *m_relatorio;
    q.paramByName(QStringLiteral("QUEBRA_ROMANEIO")).setFloat(f.layoutRomaneio ? 1 : 0);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setFloat(double(f.empresa));
    q.paramByName(QStringLiteral("CODIGO_FAMILIA")).setFloat(double(f.familia));
    q.paramByName(QStringLiteral("CODIGO_PRODUTO"))
        .setText(f.produto.isEmpty() ? QStringLiteral("0") : f.produto);
    q.paramByName(QStringLiteral("SEQUENCIAL_ROMANEIO")).setFloat(double(f.romaneio));
    q.paramByName(QStringLiteral("CODIGO_PAIS")).setFloat(double(f.destino));
    q.paramByName(QStringLiteral("UTILIZA_MIX_PRODUTO")).setFloat(f.mixProduto ? 1 : 0);
    q.paramByName(QStringLiteral("ID_PRODUTO_MIX")).setFloat(double(f.mix));
    q.paramByName(QStringLiteral("QUEBRA_FAMILIA")).setFloat(f.quebraFamilia ? 1 : 0);
    h.familyBandsVisible = f.quebraFamilia;
    q.paramByName(QStringLiteral("LISTAR_SEM_RASTREABILIDADE"))
        .setFloat(f.semRastreabilidade ? 1 : 0);
    h.chamberBandsVisible = f.quebraCamara;

    if (f.camara != 0) {
        const QVariant id =
            BuscaValor(QStringLiteral("NORVA_MAT.CAMARA"), QStringLiteral("ID_CAMARA"),
                       QStringLiteral("NUMERO_CAMARA"), QString(), double(f.camara));
        bool ok = false;
        const double value = id.toDouble(&ok);
        if (!id.isValid() || !ok)
            throw db::DatabaseError(
                QStringLiteral("Câmara %1 não encontrada ou não cadastrada no sistema.")
                    .arg(f.camara),
                QStringLiteral("NVDB-CAMARA"));
        if (filtraCamara) {
            q.paramByName(QStringLiteral("QUEBRA_CAMARA")).setFloat(1);
            q.paramByName(QStringLiteral("ID_CAMARA")).setFloat(value);
        }
    }

    {
        MovementEngine engine({f.quebraCamara});
        m_readInParallel = readInParallel(f, periodFrom, periodTo, engine);
        if (!m_readInParallel) {
            const std::unique_ptr<db::RowStream> stream = q.openStream();
            MovementReader<MovementEngine>(*stream, engine, f.semRastreabilidade).read(m_progress);
        }
        m_result = engine.finish();
    }

    h.dataBaseValue = fs.formatDate(f.dataBase);
    h.empresaValue = QString::number(f.empresa) + QStringLiteral(" - ") + f.empresaTexto;
    return h;
}

// A long period read on two connections that see the same data: this
// thread reads part of the query into the engine, another thread the rest
// into a MovementBuffer, whose chunks go into the engine as they come once
// the first part is in. The engine gets the movements in the order of one
// read (which decides the order in which a group's figures are summed, and
// so their last bits): the second part's movements come after the first's
// in the query, and the embedded backend reads the boxes in the order of
// their production date, so its boxes are split at a day; the server reads
// them in an order of its choosing, so they stay whole in the first part.
// False, with nothing read, when the period is short, the database offers
// no second connection or no shared read, or a shipping list is chosen (its
// boxes are session-private rows of this connection).
bool MovementReportRun::readInParallel(const MovementFilters& f, QDate from, QDate to,
                                       MovementEngine& engine)
{
    if (!m_parallelRead || f.filtraRomaneio || !from.isValid() || !to.isValid() ||
        from.daysTo(to) <= kShortPeriodDays)
        return false;
    Query& q = *m_relatorio;
    const std::optional<QueryPieces> pieces = splitQuery(q.sqlText());
    if (!pieces)
        return false;
    db::Connection& conn = q.connection();
    std::unique_ptr<db::Connection> sibling;
    try {
        sibling = conn.openSibling();
    } catch (const db::ConnectionError& e) {
        // One connection reads it all, as it does where there is no second.
        qWarning("%s", qUtf8Printable(db::maskSecrets(QString::fromUtf8(e.what()))));
        return false;
    }
    if (!sibling || !conn.beginSharedRead(*sibling))
        return false;

    const bool splitBoxes = conn.kind() == db::BackendKind::Sqlite;
    const QString join = QStringLiteral("UNION ALL\n");
    QString firstText = pieces->head;
    QString secondText = pieces->firstRow + join;
    if (splitBoxes) {
        firstText +=
            join + AlternaBlocosTexto(pieces->boxes, {QStringLiteral("P_ATE_O_CORTE")}, true);
        secondText +=
            AlternaBlocosTexto(pieces->boxes, {QStringLiteral("P_DESDE_O_CORTE")}, true) + join;
    } else {
        firstText += join + pieces->boxes;
    }
    secondText += pieces->others;
    const QDate cut = from.addDays(qint64(double(from.daysTo(to)) * kFirstShareOfBoxes) + 1);
    Query first;
    Query second;
    copyQuery(q, first, firstText);
    copyQuery(q, second, secondText);
    if (splitBoxes) {
        first.paramByName(QStringLiteral("DATA_CORTE")).setDate(cut);
        second.paramByName(QStringLiteral("DATA_CORTE")).setDate(cut);
    }

    // Both transactions end on every way out, the second thread first.
    struct Shared
    {
        db::Connection& conn;
        std::unique_ptr<db::Connection>& sibling;
        std::future<void> reading;
        ~Shared()
        {
            if (reading.valid()) {
                sibling->interrupt();
                reading.wait();
            }
            conn.setInterruptPartner(nullptr);
            for (db::Connection* c : {&conn, sibling.get()}) {
                try {
                    if (c->inTransaction())
                        c->rollback();
                } catch (...) {
                    // The transaction only read; the connection ends it.
                }
            }
        }
    } shared{conn, sibling, {}};

    std::unique_ptr<db::RowStream> secondStream = second.openStream(*sibling);
    MovementBuffer buffer;
    std::atomic<qint64> secondRows{0};
    conn.setInterruptPartner(sibling.get());
    shared.reading = std::async(
        std::launch::async, [&buffer, &secondRows, &f, stream = std::move(secondStream)]() mutable {
            // Signals are for the thread that started the run: its handler
            // interrupts both connections.
            sigset_t signals;
            sigemptyset(&signals);
            sigaddset(&signals, SIGINT);
            sigaddset(&signals, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &signals, nullptr);
            std::exception_ptr error;
            try {
                secondRows =
                    MovementReader<MovementBuffer>(*stream, buffer, f.semRastreabilidade).read({});
            } catch (...) {
                error = std::current_exception();
            }
            stream.reset();
            buffer.finish(error);
        });

    qint64 rows = 0;
    {
        const std::unique_ptr<db::RowStream> stream = first.openStream(conn);
        rows =
            MovementReader<MovementEngine>(*stream, engine, f.semRastreabilidade).read(m_progress);
    }
    // The second part's movements as they come. While it is still running,
    // the wait handler (the progress window's Cancel) is asked, as a
    // statement waiting would.
    buffer.moveInto(engine, [&] {
        if (conn.pollWaitHandler())
            sibling->interrupt();
    });
    std::future<void> done = std::move(shared.reading);
    done.get();
    conn.commit();
    sibling->commit();
    if (m_progress)
        m_progress(rows + secondRows.load());
    return true;
}

} // namespace norva::report
