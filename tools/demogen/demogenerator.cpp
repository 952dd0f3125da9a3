/*
 * Fills a six-schema database with one year of synthetic plant data and places it in a target
 * folder. generate writes master data first. It then plans the whole year in memory: each
 * production table gets a weighted share of the requested boxes, and each box gets an entry kind
 * and possibly one exit (shipment, inventory write-off or reprocessing). Documents are created on
 * demand during planning and written after it. A seeded splitmix64 generator makes the output
 * repeatable for a seed. createFolder and generateFolder take a lock file beside the target and
 * classify the folder; except when a complete but empty database is filled in place, they build in
 * a locked temporary sibling folder and rename or exchange it into place.
 */
#include "demogenerator.h"

#include "backend.h"
#include "errors.h"
#include "schema.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace norva::demo {

namespace {

// Deterministic on every platform (splitmix64), unlike the standard
// distributions.
class Rng
{
public:
    // Equal seeds give equal starting states and therefore equal sequences, which makes a
    // generated database reproducible from o.seed.
    explicit Rng(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    // Advances the state by a fixed step, wrapping modulo 2^64, and returns a shift-xor-multiply
    // mix of the new state, so each value depends only on the seed and the number of earlier
    // calls.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Inclusive range.
    qint64 range(qint64 lo, qint64 hi) { return lo + qint64(next() % quint64(hi - lo + 1)); }
    // True for the given percentage of draws: range(0, 99) yields 0 to 99, so chance(35) holds for
    // the 35 values 0 to 34; chance(0) is never true and chance(100) always is.
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    quint64 m_state;
};

// PRAGMA synchronous for every attached schema file.
QString syncPragmas(const QString& level)
{
    // Builds one statement per attached schema, each on its own line, so executeScript sets the
    // same level on all six files.
    QString sql;
    for (const char* schema :
         {"NORVA", "NORVA_FIS", "NORVA_VEN", "NORVA_PCP", "NORVA_MAT", "NORVA_PEC"})
        sql += QStringLiteral("PRAGMA %1.synchronous=%2;\n").arg(QLatin1String(schema), level);
    return sql;
}

// Formats a date plus seconds after midnight: secondsOfDay 36000 gives hours 10, minutes 0 and
// seconds 0, so the time part reads 10:00:00. The hour is printed as computed, so callers keep the
// value within one day.
QString iso(const QDate& d, int secondsOfDay = 0)
{
    const int h = secondsOfDay / 3600;
    const int m = secondsOfDay / 60 % 60;
    const int s = secondsOfDay % 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), h,
                  m, s);
    return QString::fromLatin1(buf);
}

// Every integer goes out as a qlonglong variant, so the bulk sink sees one integer type for all id
// and number columns.
QVariant num(qint64 v)
{
    return QVariant::fromValue(qlonglong(v));
}

// Zero is this generator's mark for "none": it becomes a null variant, so a box with camara 0 is
// stored with a null chamber.
QVariant opt(qint64 v)
{
    return v == 0 ? QVariant() : num(v);
}

// Likewise, an empty text becomes null; a box that was never written off, for example, gets a null
// write-off date.
QVariant optText(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// Streams rows into one table through the connection's bulk insert. finish must be called after
// the last row, and each block below does so before the next table's writer starts.
class Writer
{
public:
    Writer(db::Connection& c, const QString& table, const QStringList& columns)
        : m_sink(c.bulkInsert(table, columns))
    {
    }
    void row(const QVector<QVariant>& values)
    {
        m_sink->addRow(values);
        ++m_rows;
    }
    void finish() { m_sink->finish(); }

private:
    std::unique_ptr<db::BulkSink> m_sink;
    qint64 m_rows = 0;
};

// Draws a small placeholder logo and returns it encoded as BMP bytes for the company's logotipo
// column. The color cycles by company number, so companies 1, 2 and 3 get the three colors and a
// fourth would reuse the first. The painter is ended before saving so that all drawing has reached
// the image.
QByteArray logo(int company)
{
    QImage img(240, 90, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colors[] = {QColor(0x8b, 0x1a, 0x1a), QColor(0x1a, 0x4f, 0x8b),
                             QColor(0x2e, 0x6b, 0x2e)};
    const QColor c = colors[(company - 1) % 3];
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(10, 10, 70, 70));
    p.drawRect(95, 25, 130, 14);
    p.drawRect(95, 50, 90, 14);
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(30, 30, 30, 30));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

// Thirty cut names. Product p uses name (p - 1) % 30, so products 1 to 30 and 31 to 60 share names
// and differ only by the resfriado or congelado suffix.
const char* const kCortes[] = {
    "Acém",       "Paleta",          "Peito",        "Músculo dianteiro",
    "Cupim",      "Alcatra",         "Picanha",      "Maminha",
    "Contrafilé", "Filé mignon",     "Coxão mole",   "Coxão duro",
    "Patinho",    "Lagarto",         "Fraldinha",    "Fígado",
    "Coração",    "Língua",          "Rabo",         "Bucho",
    "Costela",    "Ponta de agulha", "Capa de filé", "Aba de filé",
    "Hambúrguer", "Carne moída",     "Charque",      "Carne de sol",
    "Tripa fina", "Tripa grossa",
};

// One lote_entrada row, decided in full before any box is written. Zero ids and empty texts stay
// null in the database. At most one exit is recorded per box: pedidoLote for a shipment, saida for
// a write-off, or a weighing for reprocessing.
struct Box
{
    qint64 id;
    qint64 item;
    qint64 produto;
    qint64 quantidade;
    qint64 pesoGramas;
    qint64 taraGramas;
    QString producao;
    QString impressa;
    QString etiqueta;
    QString saida; // inventory write-off date
    qint64 camara;
    QString certificado;
    qint64 requisicao;
    qint64 recepcao;
    qint64 devolucao;
    qint64 pedidoLote;
};

using Weighing = std::tuple<qint64, qint64, qint64, qint64, QString, qint64>;

// Makes the reprocessing tables of each company a chain: unless a box made
// by a reprocessing table already goes to the company's next reprocessing
// table, its first box still in stock does. A box consumed by reprocessing
// then leads through boxes that are consumed again and shipped, so a trace
// runs through several levels even in a small plant.
template <class TableT, class ItemT, class NextId>
void linkReprocessingChains(const std::vector<TableT>& tables, const std::vector<ItemT>& items,
                            const std::vector<Box>& boxes,
                            std::map<qint64, qint64>& productionOrderOf,
                            std::vector<Weighing>& weighings, const QDate& first, NextId nextId)
{
    // Boxes reach their table only through their item. operator[] on an unknown item id yields 0,
    // which matches no reprocessing table.
    std::map<qint64, qint64> tableOfItem;
    for (const ItemT& it : items)
        tableOfItem[it.id] = it.table;
    // Only reprocessing tables that produced at least one box can start or continue a chain.
    std::set<qint64> withBoxes;
    for (const Box& b : boxes)
        withBoxes.insert(tableOfItem[b.item]);
    // Each reprocessing table that made boxes, and the company's next one.
    std::map<qint64, std::pair<qint64, int>> nextOf; // table -> (next table, its day)
    std::map<int, qint64> lastOfCompany;
    std::map<qint64, int> dayOf;
    // generate passes tables in day order, so each company's reprocessing tables are linked in
    // sequence. With tables 10, 25 and 40 of one company, nextOf maps 10 to 25 and 25 to 40, and
    // 40 has no next table.
    for (const TableT& t : tables) {
        if (t.operacao != u"R" || !withBoxes.count(t.id))
            continue;
        dayOf[t.id] = t.day;
        if (const auto last = lastOfCompany.find(t.company); last != lastOfCompany.end())
            nextOf[last->second] = {t.id, t.day};
        lastOfCompany[t.company] = t.id;
    }
    // Inverts table to production order, so a weighing's order leads back to the table that
    // consumes the box.
    std::map<qint64, qint64> tableOfOrder;
    for (const auto& [table, op] : productionOrderOf)
        tableOfOrder[op] = table;
    std::map<qint64, const Box*> boxById;
    for (const Box& b : boxes)
        boxById[b.id] = &b;
    // Every box weighed so far is skipped when stock boxes are picked below, so no box is consumed
    // twice.
    std::set<qint64> weighed;
    std::set<qint64> chained; // tables with a box going to their next table
    // A source table counts as chained when any of its boxes is weighed by the production order of
    // exactly its next reprocessing table. An order missing from tableOfOrder yields 0 and matches
    // nothing.
    for (const auto& [id, op, produto, box, date, grams] : weighings) {
        weighed.insert(box);
        const auto b = boxById.find(box);
        if (b == boxById.end())
            continue;
        const qint64 source = tableOfItem[b->second->item];
        const auto next = nextOf.find(source);
        if (next != nextOf.end() && next->second.first == tableOfOrder[op])
            chained.insert(source);
    }
    std::map<qint64, const Box*> firstInStock; // reprocessing table -> box
    // Picks, per reprocessing table, its first box in generation order that has no exit, no
    // requisition, no reception or return entry, and no weighing.
    for (const Box& b : boxes) {
        const qint64 table = tableOfItem[b.item];
        if (!dayOf.count(table) || firstInStock.count(table) || weighed.count(b.id))
            continue;
        if (b.pedidoLote == 0 && b.saida.isEmpty() && b.requisicao == 0 && b.recepcao == 0 &&
            b.devolucao == 0)
            firstInStock[table] = &b;
    }
    // Each missing link is filled by weighing the chosen stock box under the next table's
    // production order, at 10:00 on that table's day. The order is created with a fresh id when
    // the next table had none yet.
    for (const auto& [table, next] : nextOf) {
        if (chained.count(table) || !firstInStock.count(table))
            continue;
        const Box& b = *firstInStock[table];
        auto op = productionOrderOf.find(next.first);
        if (op == productionOrderOf.end())
            op = productionOrderOf.emplace(next.first, nextId(12)).first;
        // The weighed amount is the box's own weight in grams, as for the weighings made during
        // planning.
        weighings.emplace_back(nextId(13), op->second, b.produto, b.id,
                               iso(first.addDays(next.second), 10 * 3600), b.pesoGramas);
    }
}

} // namespace

// Throws std::invalid_argument for bad options before anything touches the database. Writes master
// data, then plans every table, item, box and document in memory, and writes documents before the
// production rows that refer to them. It uses its own transaction unless the caller already has
// one open.
void generate(db::Connection& conn, const Options& o,
              const std::function<void(const QString&)>& progress)
{
    // Progress is optional; an empty function is skipped.
    auto say = [&](const QString& s) {
        if (progress)
            progress(s);
    };
    if (const QString problem = checkOptions(o); !problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    Rng rng(o.seed);
    // Always one year ending at o.endDate: first is 364 days before it, so day index 0 is first
    // and index 364 is endDate.
    const int days = 365;
    const QDate first = o.endDate.addDays(-(days - 1));
    const int companies = 3;
    // A caller's open transaction is joined and left uncommitted; the complete marks are then set
    // inside it.
    const bool ownTransaction = !conn.inTransaction();
    // SQLite commits a transaction over several attached files atomically per
    // file only: the mark goes in a transaction of its own after the rows,
    // each commit synced, so that a kill at any point leaves no mark.
    const bool markApart = ownTransaction && conn.kind() == db::BackendKind::Sqlite;
    // With markApart, synchronous is raised to FULL and the incomplete mark is set before begin,
    // outside the row transaction. The later complete mark comes only after the rows are
    // committed.
    if (markApart) {
        conn.executeScript(syncPragmas(QStringLiteral("FULL")));
        db::setDatabaseComplete(conn, false);
    }
    if (ownTransaction)
        conn.begin();
    // Without markApart, both marks share the row transaction, which is either this function's own
    // or the caller's.
    if (!markApart)
        db::setDatabaseComplete(conn, false);

    // ------------------------------------------------------------ master data
    say(QStringLiteral("cadastros"));
    {
        Writer w(conn, QStringLiteral("norva_fis.empresa"),
                 {"codigo_empresa", "razao_social", "logotipo"});
        const char* names[] = {"Frigorífico Norva Ltda", "Carnes Vitória S.A.",
                               "Norva Exportação de Carnes Ltda"};
        // Company 3 gets no logo, so the data holds a null logotipo.
        for (int e = 1; e <= companies; ++e)
            w.row({num(e), QString::fromUtf8(names[e - 1]), e == 3 ? QVariant() : logo(e)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_fis.pais"), {"id_pais", "codigo_pais", "descricao"});
        // Row ids run 1 to 6 in list order, while codigo_pais keeps the listed code. Sales orders
        // below draw pais as these ids.
        const std::pair<int, const char*> paises[] = {{105, "Brasil"},    {160, "China"},
                                                      {158, "Chile"},     {676, "Rússia"},
                                                      {351, "Hong Kong"}, {240, "Egito"}};
        int id = 0;
        for (const auto& [codigo, nome] : paises)
            w.row({num(++id), num(codigo), QString::fromUtf8(nome)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_pec.destino_abate"),
                 {"id_destino_abate", "sigla", "descricao"});
        const std::pair<const char*, const char*> dest[] = {{"MI", "Mercado interno"},
                                                            {"CN", "China"},
                                                            {"UE", "União Europeia"},
                                                            {"RU", "Rússia"},
                                                            {"HK", "Hong Kong"}};
        int id = 0;
        for (const auto& [sigla, nome] : dest)
            w.row({num(++id), QString::fromLatin1(sigla), QString::fromUtf8(nome)});
        w.finish();
    }
    // Chamber ids are 100 plus the number (101 to 106). Boxes store one of these ids, or 0 for
    // none.
    const int chambers = 6;
    {
        Writer w(conn, QStringLiteral("norva_mat.camara"),
                 {"id_camara", "numero_camara", "descricao"});
        const char* tipos[] = {"Resfriados", "Congelados", "Resfriados",
                               "Miúdos",     "Expedição",  "Túnel de congelamento"};
        for (int c = 1; c <= chambers; ++c)
            w.row({num(100 + c), num(c),
                   QStringLiteral("Câmara %1 - %2")
                       .arg(c, 2, 10, QChar(u'0'))
                       .arg(QString::fromUtf8(tipos[c - 1]))});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_mat.almoxarifado"),
                 {"codigo_almoxarifado", "codigo_empresa", "descricao"});
        // The warehouse code is 10 times the company (10, 20 and 30). Inventories are written with
        // the same formula.
        for (int e = 1; e <= companies; ++e)
            w.row({num(10 * e), num(e), QStringLiteral("Estoque de produtos acabados %1").arg(e)});
        w.finish();
    }
    const int families = 5;
    {
        Writer w(conn, QStringLiteral("norva_pcp.familia"),
                 {"id_familia", "codigo_familia", "descricao", "ativo"});
        const char* fam[] = {"Dianteiro", "Traseiro", "Miúdos", "Costela e ponta",
                             "Industrializados"};
        // Family 5 is written inactive (ativo 0).
        for (int f = 1; f <= families; ++f)
            w.row({num(f), num(10 * f), QString::fromUtf8(fam[f - 1]), num(f == 5 ? 0 : 1)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_pcp.grupo"), {"id_grupo", "id_familia", "descricao"});
        // Two groups per family. For example, g = 1 and g = 2 both belong to family (g + 1) / 2 =
        // 1, with odd g resfriado and even g congelado, up to g = 10 in family 5.
        for (int g = 1; g <= 2 * families; ++g)
            w.row({num(g), num((g + 1) / 2),
                   QStringLiteral("Grupo %1 %2")
                       .arg((g + 1) / 2)
                       .arg(g % 2 ? "resfriado" : "congelado")});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_ven.linha"),
                 {"sequencial_linha", "descricao", "origem"});
        w.row({num(1), QStringLiteral("Tripas e miúdos"), QStringLiteral("T")});
        w.row({num(2), QStringLiteral("Cortes resfriados"), QStringLiteral("P")});
        w.row({num(3), QStringLiteral("Cortes congelados"), QStringLiteral("C")});
        w.finish();
    }
    const int products = 60;
    // Indexed directly by product id 1 to 60, so index 0 is unused.
    std::vector<int> productLine(products + 1);
    std::vector<qint64> productCode(products + 1);
    {
        Writer w(
            conn, QStringLiteral("norva_ven.produto"),
            {"sequencial_produto", "codigo_produto", "descricao", "id_grupo", "sequencial_linha"});
        for (int p = 1; p <= products; ++p) {
            const int cut = (p - 1) % 30;
            const int grupo = cut < 5    ? 1 + (p % 2)
                              : cut < 15 ? 3 + (p % 2)
                              : cut < 20 ? 5 + (p % 2)
                              : cut < 25 ? 7 + (p % 2)
                                         : 9 + (p % 2);
            const int linha = cut >= 15 && cut < 20 ? 1 : cut >= 28 ? 1 : (p % 2 ? 2 : 3);
            productLine[p] = linha;
            // Codes differ from ids: product 1 has code 1013 and product 2 has code 1026.
            productCode[p] = 1000 + 13 * p;
            w.row({num(p), num(productCode[p]),
                   QString::fromUtf8(kCortes[cut]) +
                       (p > 30 ? QStringLiteral(" congelado") : QStringLiteral(" resfriado")),
                   num(grupo), num(linha)});
        }
        w.finish();
    }
    {
        Writer m(conn, QStringLiteral("norva_ven.produto_mix"), {"id_produto_mix", "descricao"});
        m.row({num(1), QStringLiteral("Mix exportação China")});
        m.row({num(2), QStringLiteral("Mix mercado interno")});
        m.row({num(3), QStringLiteral("Mix União Europeia")});
        m.finish();
        Writer w(conn, QStringLiteral("norva_ven.produto_mix_item"),
                 {"id_produto_mix", "sequencial_produto"});
        // Products divisible by 4 stay out of every mix. The others join mix 1 + p % 3, so p = 5
        // joins mix 3, and because 5 is divisible by 5 it also joins mix 1 + 6 % 3 = 1.
        for (int p = 1; p <= products; ++p) {
            if (p % 4 == 0)
                continue; // outside every mix
            w.row({num(1 + p % 3), num(p)});
            if (p % 5 == 0 && 1 + (p + 1) % 3 != 1 + p % 3)
                w.row({num(1 + (p + 1) % 3), num(p)});
        }
        w.finish();
    }
    const int orders = 300;
    {
        Writer w(conn, QStringLiteral("norva_ven.ordem_venda"),
                 {"id_ordem_venda", "pais_destino", "id_destino_abate"});
        for (int ov = 1; ov <= orders; ++ov) {
            // 35% of orders have no country (0, stored null). An order with no country or country
            // id 1 gets destination 1 or none by a coin toss; other countries get a destination
            // from 2 to 5.
            const int pais = rng.chance(35) ? 0 : int(rng.range(1, 6));
            int destino = pais == 0 || pais == 1 ? (rng.chance(50) ? 1 : 0) : int(rng.range(2, 5));
            w.row({num(ov), opt(pais), opt(destino)});
        }
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva.permissao_usuario_empresa"),
                 {"usuario", "codigo_empresa"});
        // Each of the two users is granted every company.
        for (const char* user : {"NORVA", "POSTGRES"})
            for (int e = 1; e <= companies; ++e)
                w.row({QString::fromLatin1(user), num(e)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva.erro_mensagem"),
                 {"id_erro_mensagem", "prioridade", "padrao", "texto"});
        // Each row pairs a message pattern with the text shown for it, ranked by prioridade. Row
        // 3's text \1 refers to the pattern's captured group.
        w.row({num(1), num(10),
               QStringLiteral("violates unique constraint|UNIQUE constraint failed"),
               QStringLiteral("Registro já cadastrado.")});
        w.row({num(2), num(20),
               QStringLiteral("violates foreign key constraint|FOREIGN KEY constraint failed"),
               QStringLiteral("O registro está em uso por outro cadastro.")});
        w.row({num(3), num(30), QStringLiteral("ORA-20[0-9]{3}: *(.*)"), QStringLiteral("\\1")});
        w.row({num(4), num(40), QStringLiteral("permission denied|ORA-01031"),
               QStringLiteral("Você não tem permissão para esta operação.")});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_pcp.parametro_rastreabilidade"),
                 {"codigo_empresa", "padrao", "formato"});
        // Traceability layout per company. For company 1, the groups (two letters)(six
        // digits)(rest) turn BR12345601 into BR.123456-01. Company 2 puts a slash after the first
        // four characters, and company 3 has no row.
        w.row({num(1), QStringLiteral("^([A-Z]{2})([0-9]{6})([0-9]*)$"),
               QStringLiteral("\\1.\\2-\\3")});
        w.row({num(2), QStringLiteral("^(.{4})(.*)$"), QStringLiteral("\\1/\\2")});
        w.finish();
    }

    // ------------------------------------------------------------ production plan
    say(QStringLiteral("produção"));
    // A production table. day is an index from first; operacao is P, R for reprocessing, or empty;
    // ordemVenda 0 means none.
    struct Table
    {
        qint64 id;
        int company;
        int day;
        QString operacao;
        qint64 ordemVenda;
    };
    // A production item. empresa 0 and ordemVenda 0 are stored null, as are an empty production
    // date or traceability code.
    struct Item
    {
        qint64 id;
        qint64 table;
        qint64 produto;
        qint64 ordemVenda;
        qint64 empresa;
        QString abate;
        QString producao;
        QString rastreabilidade;
    };
    std::vector<Table> tables;
    std::vector<Item> items;
    std::vector<Box> boxes;
    // Reserves room for the requested boxes, since the distribution below assigns exactly that
    // many.
    boxes.reserve(size_t(o.boxes));
    // Reprocessing tables per company and day, for consumption of older boxes.
    std::map<std::pair<int, int>, qint64> reprocessTable; // (company, day) -> table
    qint64 nextTable = 0;
    // Each day gets one table per company, with ids in day-then-company order; company 3 has no
    // operation on odd days. Companies 1 and 2 also get a reprocessing table on days where d % 7
    // == 3 (days 3, 10, 17 and so on), placed right after their regular table.
    for (int d = 0; d < days; ++d)
        for (int e = 1; e <= companies; ++e) {
            tables.push_back({++nextTable, e, d, e == 3 && d % 2 ? QString() : QStringLiteral("P"),
                              rng.chance(40) ? rng.range(1, orders) : 0});
            if (e != 3 && d % 7 == 3) {
                tables.push_back({++nextTable, e, d, QStringLiteral("R"), 0});
                reprocessTable[{e, d}] = nextTable;
            }
        }

    // Receptions, returns and shipping documents, created as boxes need them.
    struct Reception
    {
        qint64 id;
        int company;
        int day;
        qint64 nota;
    };
    std::vector<Reception> receptions;
    std::vector<std::pair<qint64, qint64>> receptionItems; // item, reception
    std::vector<std::pair<qint64, qint64>> returnItems;    // ILD, BO item
    std::vector<std::pair<qint64, qint64>> boletimItems;   // BO item, BO
    std::map<std::pair<int, int>, qint64> receptionOf;     // (company, day) -> reception
    struct Romaneio
    {
        qint64 id;
        int company;
        int day;
        QString placa;
        std::vector<qint64> pedidos;
    };
    std::map<std::pair<int, int>, Romaneio> romaneios; // (company, day)
    struct Pedido
    {
        qint64 id;
        int company;
        qint64 romaneio;
        QString faturamento;
    };
    std::vector<Pedido> pedidos;
    // One order item per (order, product), each created together with exactly one lot row in
    // lotOfItem and lotRows.
    std::map<std::pair<qint64, qint64>, qint64> itemPedido;         // (pedido, produto) -> item
    std::vector<std::tuple<qint64, qint64, qint64>> itemPedidoRows; // item, pedido, produto
    std::map<qint64, qint64> lotOfItem;                             // item pedido -> IPL
    std::vector<std::pair<qint64, qint64>> lotRows;                 // IPL, item pedido
    struct Inventory
    {
        qint64 id;
        int company;
        int day;
        std::map<qint64, qint64> products; // produto -> inventario_produto
    };
    // Keyed by company and month index, where month is the exit day divided by 30, so there is at
    // most one inventory per company and month.
    std::map<std::pair<int, int>, Inventory> inventories;              // (company, month index)
    std::vector<std::tuple<qint64, qint64, qint64>> inventoryProducts; // IP, inventory, produto
    std::vector<std::tuple<qint64, qint64, qint64>> cancelled;         // IC, IP, box
    std::map<qint64, qint64> productionOrderOf;                        // reprocess table -> OP
    std::vector<Weighing> weighings;
    // One counter per kind of generated row, with kinds 0 to 13 in use. nextId(k) returns 1, 2 and
    // so on for each kind independently.
    qint64 ids[16] = {};
    auto nextId = [&](int kind) { return ++ids[kind]; };

    // Which kinds of entry and exit the first items and boxes take, so that
    // every movement of the report occurs even in a small database.
    // Each table takes its share of the boxes: the plant produces every day,
    // the first company most.
    auto weight = [](const Table& t) {
        // Regular tables of companies 1, 2 and 3 weigh 5, 3 and 2; reprocessing tables weigh 1.
        return t.operacao == u"R" ? 1 : t.company == 1 ? 5 : t.company == 2 ? 3 : 2;
    };
    qint64 totalWeight = 0;
    for (const Table& t : tables)
        totalWeight += weight(t);
    qint64 nextBox = 0;
    qint64 cumulative = 0;
    qint64 assigned = 0;
    int forcedItem = 0;
    int forcedReprocess = 0;
    for (size_t tableIndex = 0; tableIndex < tables.size(); ++tableIndex) {
        const Table& t = tables[tableIndex];
        const bool reprocess = t.operacao == u"R";
        cumulative += weight(t);
        // Targets are rounded cumulative shares, so rounding never drifts. With 10 boxes and
        // weights 5, 3 and 2, the targets are 5, 8 and 10, giving 5, 3 and 2 boxes. The last table
        // takes whatever remains, so the total is exactly o.boxes.
        const qint64 target = tableIndex + 1 == tables.size()
                                  ? o.boxes
                                  : qint64((long double)o.boxes * cumulative / totalWeight + 0.5L);
        qint64 dayBoxes = target - assigned;
        assigned = target;
        // A table whose share rounds to zero gets no items. Otherwise items are added until the
        // share is used up; each item takes 4 to 30 boxes, but never more than remain.
        while (dayBoxes > 0) {
            // Item kinds: 0 production, 1 reception, 2 return; reprocess tables
            // give reprocessing entries. The first items take every kind, with
            // and without production date, so that a small database holds
            // every movement.
            int kind = 0;
            bool withDate = true;
            bool withCode = true;
            bool forced = false;
            // The first two items on reprocessing tables are forced, one with a production date
            // and one without. The first six regular items cycle through kinds 0, 1 and 2 twice,
            // first with dates and then without.
            if (reprocess && forcedReprocess < 2) {
                withDate = forcedReprocess == 0;
                ++forcedReprocess;
                forced = true;
            } else if (!reprocess && forcedItem < 6) {
                kind = forcedItem % 3;
                withDate = forcedItem < 3;
                ++forcedItem;
                forced = true;
            } else {
                // Random items: 88% production, 6% reception and 6% return. 92% have a production
                // date and 95% a traceability code.
                const qint64 r = rng.range(0, 99);
                kind = r < 88 ? 0 : r < 94 ? 1 : 2;
                withDate = rng.chance(92);
                withCode = rng.chance(95);
            }
            if (reprocess)
                kind = 0;
            Item it;
            it.id = nextId(0);
            it.table = t.id;
            it.produto = rng.range(1, products);
            // Half the items carry a sales order, and 80% carry the table's company; otherwise the
            // value is 0 and stored null.
            it.ordemVenda = rng.chance(50) ? rng.range(1, orders) : 0;
            it.empresa = rng.chance(80) ? t.company : 0;
            const QDate day = first.addDays(t.day);
            // Slaughter falls one to three days before the table's day.
            it.abate = iso(day.addDays(-rng.range(1, 3)));
            it.producao = withDate ? iso(day) : QString();
            // The code is BR, then six zero-padded digits, then two more. Day of year 45, company
            // 2 and draw 7 give 45207, padded to 045207; with a final draw of 3 the code is
            // BR04520703.
            it.rastreabilidade =
                withCode
                    ? QStringLiteral("BR%1%2")
                          .arg(quint64(day.dayOfYear() * 1000 + t.company * 100 + rng.range(0, 99)),
                               6, 10, QChar(u'0'))
                          .arg(quint64(rng.range(1, 99)), 2, 10, QChar(u'0'))
                    : QString();
            items.push_back(it);
            qint64 receptionItem = 0;
            qint64 returnItem = 0;
            // One reception document per company and day, created with the first reception item
            // that needs it; each reception item gets its own id.
            if (kind == 1) {
                auto key = std::make_pair(t.company, t.day);
                auto found = receptionOf.find(key);
                if (found == receptionOf.end()) {
                    const qint64 rid = nextId(1);
                    receptions.push_back({rid, t.company, t.day, 500000 + rid});
                    found = receptionOf.emplace(key, rid).first;
                }
                receptionItem = nextId(2);
                receptionItems.push_back({receptionItem, found->second});
            } else if (kind == 2) {
                const qint64 boItem = nextId(3);
                boletimItems.push_back({boItem, 9000 + boItem});
                returnItem = nextId(4);
                returnItems.push_back({returnItem, boItem});
            }
            const qint64 count = std::min<qint64>(dayBoxes, rng.range(4, 30));
            // All boxes of an item share one certificate, and a quarter of the items have none.
            const QString certificado =
                rng.chance(75) ? QStringLiteral("CSI %1").arg(rng.range(10000, 99999)) : QString();
            for (qint64 b = 0; b < count; ++b) {
                Box x;
                x.id = ++nextBox;
                x.item = it.id;
                x.produto = it.produto;
                x.quantidade =
                    productLine[size_t(it.produto)] == 1 ? rng.range(4, 20) : rng.range(1, 4);
                x.pesoGramas = rng.range(8000, 32000);
                x.taraGramas = rng.range(300, 1200);
                // Production time falls between 06:00 and 20:00. Printing follows up to 30 minutes
                // later, and regular boxes are labelled at the production second.
                const int secs = int(rng.range(6 * 3600, 20 * 3600));
                x.producao = iso(day);
                x.impressa = iso(day, secs + int(rng.range(0, 1800)));
                // Boxes that entered by reprocessing, reception or return are labelled up to ten
                // days later at 08:00. The label date is capped at endDate.
                const bool returned = reprocess || kind != 0;
                const QDate labelDay = returned ? day.addDays(rng.range(0, 10)) : day;
                x.etiqueta = iso(std::min(labelDay, o.endDate), returned ? 8 * 3600 : secs);
                x.camara = rng.chance(92) ? 100 + rng.range(1, chambers) : 0;
                x.certificado = certificado;
                // 1% of boxes are requisitioned, with id 700000 plus the box id, and those boxes
                // take no exit.
                x.requisicao = rng.chance(1) ? 700000 + x.id : 0;
                x.recepcao = receptionItem;
                x.devolucao = returnItem;
                x.pedidoLote = 0;
                // Exits: 0 stock, 1 shipment, 2 inventory write-off, 3 reprocessing.
                int exit = 0;
                // In forced items, boxes 0, 1 and 2 take exits 1, 2 and 3, so every exit kind
                // appears. An item with fewer than three boxes takes fewer exit kinds.
                if (forced && b < 3) {
                    exit = 1 + int(b);
                } else {
                    const qint64 r = rng.range(0, 99);
                    // Random exits: 55% shipment, 3% write-off, 3% reprocessing and 39% stock.
                    exit = r < 55 ? 1 : r < 58 ? 2 : r < 61 ? 3 : 0;
                }
                if (x.requisicao != 0)
                    exit = 0;
                // The exit day is 1 to 15 days after the table's day. A shipment or write-off that
                // would fall past the last day leaves the box in stock.
                const int exitDay = t.day + int(rng.range(1, 15));
                if (exit == 1 && exitDay < days) {
                    // One shipping list per company and exit day. On first use it is created with
                    // a random plate and one to three orders, and later boxes of that day join it.
                    auto& rom = romaneios[{t.company, exitDay}];
                    if (rom.id == 0) {
                        rom.id = nextId(5);
                        rom.company = t.company;
                        rom.day = exitDay;
                        rom.placa = QStringLiteral("%1%2%3%4")
                                        .arg(QChar(u'A' + int(rng.range(0, 25))))
                                        .arg(QChar(u'A' + int(rng.range(0, 25))))
                                        .arg(QChar(u'A' + int(rng.range(0, 25))))
                                        .arg(rng.range(1000, 9999));
                        const int n = int(rng.range(1, 3));
                        for (int k = 0; k < n; ++k) {
                            const qint64 pid = nextId(6);
                            const QDate fd = first.addDays(exitDay);
                            const qint64 r = rng.range(0, 99);
                            // Most orders are invoiced on the day of the list, some
                            // the day after, a few not yet.
                            // Invoices and production carry the day only.
                            QString fat = r < 80   ? iso(fd)
                                          : r < 95 ? iso(fd.addDays(1))
                                                   : QString();
                            pedidos.push_back({pid, t.company, rom.id, fat});
                            rom.pedidos.push_back(pid);
                        }
                    }
                    // The order is chosen by product modulo the list's order count: product 7 on a
                    // list with 3 orders goes to the order at index 1. All boxes of one product on
                    // one list therefore share an order item and its lot.
                    const qint64 pedido = rom.pedidos[size_t(x.produto) % rom.pedidos.size()];
                    auto ipKey = std::make_pair(pedido, x.produto);
                    auto ip = itemPedido.find(ipKey);
                    if (ip == itemPedido.end()) {
                        const qint64 id = nextId(7);
                        itemPedidoRows.emplace_back(id, pedido, x.produto);
                        ip = itemPedido.emplace(ipKey, id).first;
                        const qint64 lot = nextId(8);
                        lotOfItem[id] = lot;
                        lotRows.emplace_back(lot, id);
                    }
                    x.pedidoLote = lotOfItem[ip->second];
                } else if (exit == 2 && exitDay < days) {
                    // Months are blocks of 30 days. Exit day 95 falls in month 3, whose inventory
                    // is dated day 3 × 30 + 29 = 119; the last partial month is capped at day 364.
                    const int month = exitDay / 30;
                    auto& inv = inventories[{t.company, month}];
                    if (inv.id == 0) {
                        inv.id = nextId(9);
                        inv.company = t.company;
                        inv.day = std::min(days - 1, month * 30 + 29);
                    }
                    // One inventory line per product in each inventory, created with the first
                    // written-off box of that product.
                    auto p = inv.products.find(x.produto);
                    if (p == inv.products.end()) {
                        const qint64 ipId = nextId(10);
                        inventoryProducts.emplace_back(ipId, inv.id, x.produto);
                        p = inv.products.emplace(x.produto, ipId).first;
                    }
                    // Each written-off box gets a cancellation row under its product's inventory
                    // line, and a write-off time of 18:00 on the exit day.
                    cancelled.emplace_back(nextId(11), p->second, x.id);
                    x.saida = iso(first.addDays(exitDay), 18 * 3600);
                } else if (exit == 3) {
                    // The next reprocessing table of the company consumes the box.
                    int rd = t.day + 1;
                    // Company 3 has no reprocessing tables, so its boxes go to company 1. The
                    // search starts the day after production; when no reprocessing table remains
                    // before the year ends, the box stays in stock.
                    const int company = t.company == 3 ? 1 : t.company;
                    while (rd < days && !reprocessTable.count({company, rd}))
                        ++rd;
                    if (rd < days) {
                        const qint64 rt = reprocessTable[{company, rd}];
                        // One production order per reprocessing table, created with its first
                        // weighing.
                        auto op = productionOrderOf.find(rt);
                        if (op == productionOrderOf.end())
                            op = productionOrderOf.emplace(rt, nextId(12)).first;
                        weighings.emplace_back(
                            nextId(13), op->second, x.produto, x.id,
                            iso(first.addDays(rd), 10 * 3600 + int(rng.range(0, 7200))),
                            x.pesoGramas);
                    }
                }
                boxes.push_back(std::move(x));
            }
            dayBoxes -= count;
        }
        // Progress is reported every 200 tables, starting with the first.
        if (tableIndex % 200 == 0)
            say(QStringLiteral("produção: %1 de %2 caixas").arg(nextBox).arg(o.boxes));
    }

    // ------------------------------------------------------------ documents
    linkReprocessingChains(tables, items, boxes, productionOrderOf, weighings, first, nextId);

    say(QStringLiteral("romaneios e pedidos"));
    {
        Writer w(conn, QStringLiteral("norva_ven.romaneio"),
                 {"sequencial_romaneio", "codigo_empresa", "data", "placa_veiculo"});
        // The map orders lists by company and day; rows are written by id, which is the order in
        // which they were created.
        std::vector<const Romaneio*> sorted;
        for (const auto& [k, r] : romaneios)
            sorted.push_back(&r);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->id < b->id; });
        for (const Romaneio* r : sorted)
            w.row({num(r->id), num(r->company), iso(first.addDays(r->day), 14 * 3600), r->placa});
        w.finish();
    }
    {
        Writer w(
            conn, QStringLiteral("norva_ven.pedido"),
            {"sequencial_pedido", "codigo_empresa", "sequencial_romaneio", "data_faturamento"});
        // Orders are already in id order, because each was appended right after it received its
        // id.
        for (const Pedido& p : pedidos)
            w.row({num(p.id), num(p.company), num(p.romaneio), optText(p.faturamento)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_ven.item_pedido"),
                 {"sequencial_item_pedido", "sequencial_pedido", "sequencial_produto"});
        for (const auto& [id, pedido, produto] : itemPedidoRows)
            w.row({num(id), num(pedido), num(produto)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_ven.item_pedido_lote"),
                 {"id_item_pedido_lote", "sequencial_item_pedido"});
        for (const auto& [lot, item] : lotRows)
            w.row({num(lot), num(item)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_ven.recepcao_produto"),
                 {"id_recepcao_produto", "codigo_empresa", "numero_nota_entrada", "data_recepcao"});
        for (const Reception& r : receptions)
            w.row({num(r.id), num(r.company), num(r.nota), iso(first.addDays(r.day), 7 * 3600)});
        w.finish();
        Writer i(conn, QStringLiteral("norva_ven.item_recepcao_produto"),
                 {"id_item_recepcao_produto", "id_recepcao_produto", "sequencial_produto"});
        for (const auto& [item, rec] : receptionItems)
            i.row({num(item), num(rec), QVariant()});
        i.finish();
    }
    {
        Writer b(conn, QStringLiteral("norva_ven.boletim_ocorrencia_dev_item"),
                 {"id_boletim_ocorrencia_dev_item", "id_boletim_ocorrencia_dev"});
        for (const auto& [item, bo] : boletimItems)
            b.row({num(item), num(bo)});
        b.finish();
        Writer w(conn, QStringLiteral("norva_ven.item_lote_devolucao"),
                 {"id_item_lote_devolucao", "id_boletim_ocorrencia_dev_item"});
        for (const auto& [ild, bo] : returnItems)
            w.row({num(ild), num(bo)});
        w.finish();
    }

    // ------------------------------------------------------------ production
    say(QStringLiteral("tabelas de produção"));
    {
        Writer w(conn, QStringLiteral("norva_pcp.tabela_pcp"),
                 {"id_tabela_pcp", "codigo_empresa", "id_ordem_venda", "operacao"});
        // optText turns the empty operation of company 3's odd days into null.
        for (const Table& t : tables)
            w.row({num(t.id), num(t.company), opt(t.ordemVenda), optText(t.operacao)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_pcp.item_tabela_pcp"),
                 {"id_item_tabela_pcp", "id_tabela_pcp", "sequencial_produto", "id_ordem_venda",
                  "codigo_empresa", "data_abate", "data_producao", "rastreabilidade"});
        for (const Item& it : items)
            w.row({num(it.id), num(it.table), num(it.produto), opt(it.ordemVenda), opt(it.empresa),
                   it.abate, optText(it.producao), optText(it.rastreabilidade)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_pcp.lote_entrada"),
                 {"id_lote_entrada", "id_item_tabela_pcp", "sequencial_produto", "quantidade",
                  "peso", "tara_total", "data_producao", "data_impressa", "data_etiqueta",
                  "data_movimentacao_saida", "id_camara", "certificado_sanitario",
                  "id_requisicao_produto_item", "id_item_recepcao_produto",
                  "id_item_lote_devolucao", "id_item_pedido_lote"});
        qint64 written = 0;
        for (const Box& x : boxes) {
            // Weights are kept in grams as integers and written in kilograms, so 12345 g becomes
            // 12.345.
            w.row({num(x.id), num(x.item), num(x.produto), num(x.quantidade),
                   QVariant::fromValue(double(x.pesoGramas) / 1000.0),
                   QVariant::fromValue(double(x.taraGramas) / 1000.0), x.producao, x.impressa,
                   x.etiqueta, optText(x.saida), opt(x.camara), optText(x.certificado),
                   opt(x.requisicao), opt(x.recepcao), opt(x.devolucao), opt(x.pedidoLote)});
            // Progress is reported every 100000 boxes.
            if (++written % 100000 == 0)
                say(QStringLiteral("caixas gravadas: %1 de %2").arg(written).arg(boxes.size()));
        }
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_pcp.ordem_producao"),
                 {"id_ordem_producao", "id_tabela_pcp"});
        // The map is keyed by table, so orders are sorted by order id before writing.
        std::vector<std::pair<qint64, qint64>> ops;
        for (const auto& [table, op] : productionOrderOf)
            ops.emplace_back(op, table);
        std::sort(ops.begin(), ops.end());
        for (const auto& [op, table] : ops)
            w.row({num(op), num(table)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_pec.pesagem_desossa"),
                 {"id_pesagem_desossa", "id_ordem_producao", "sequencial_produto",
                  "id_lote_entrada", "data_movimento", "peso"});
        for (const auto& [id, op, produto, box, date, grams] : weighings)
            w.row({num(id), num(op), num(produto), num(box), date,
                   QVariant::fromValue(double(grams) / 1000.0)});
        w.finish();
    }
    {
        Writer w(conn, QStringLiteral("norva_pcp.inventario"),
                 {"id_inventario", "codigo_almoxarifado", "data_inventario"});
        std::vector<const Inventory*> sorted;
        for (const auto& [k, inv] : inventories)
            sorted.push_back(&inv);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->id < b->id; });
        for (const Inventory* inv : sorted)
            w.row({num(inv->id), num(10 * inv->company), iso(first.addDays(inv->day), 18 * 3600)});
        w.finish();
        Writer p(conn, QStringLiteral("norva_pcp.inventario_produto"),
                 {"id_inventario_produto", "id_inventario", "sequencial_produto"});
        for (const auto& [id, inv, produto] : inventoryProducts)
            p.row({num(id), num(inv), num(produto)});
        p.finish();
        Writer c(conn, QStringLiteral("norva_pcp.inventario_canceladas"),
                 {"id_inventario_canceladas", "id_inventario_produto", "id_lote_entrada"});
        for (const auto& [id, ip, box] : cancelled)
            c.row({num(id), num(ip), num(box)});
        c.finish();
    }
    // Without markApart, the complete mark lands in the same transaction as the rows. With
    // markApart, it is set after the commit, in its own step, and synchronous then returns to
    // NORMAL.
    if (!markApart)
        db::setDatabaseComplete(conn, true);
    if (ownTransaction)
        conn.commit();
    if (markApart) {
        db::setDatabaseComplete(conn, true);
        conn.executeScript(syncPragmas(QStringLiteral("NORMAL")));
    }
    say(QStringLiteral("pronto: %1 caixas").arg(boxes.size()));
}

// Returns an empty text when the options are usable, or the message for the first failing option.
// The box count must lie in 1 to kMaxBoxes, and the end date must be valid with the first
// generated day, 364 days earlier, still in year 1 or later.
QString checkOptions(const Options& o)
{
    if (o.boxes < 1 || o.boxes > kMaxBoxes)
        return QStringLiteral("--boxes: número de caixas fora do limite (1 a %1): %2")
            .arg(kMaxBoxes)
            .arg(o.boxes);
    if (!o.endDate.isValid() || o.endDate.addDays(-364).year() < 1)
        return QStringLiteral("--end: data fora do limite: %1")
            .arg(o.endDate.toString(QStringLiteral("dd/MM/yyyy")));
    return {};
}

namespace {

// Names in a database folder that belong to the database.
bool isDatabaseFile(const QString& name)
{
    // Matches the six schema files and their write-ahead, shared-memory and journal companions by
    // exact name. Any other name makes the folder count as Other.
    static const QStringList schemas = {QStringLiteral("NORVA"),     QStringLiteral("NORVA_FIS"),
                                        QStringLiteral("NORVA_VEN"), QStringLiteral("NORVA_PCP"),
                                        QStringLiteral("NORVA_MAT"), QStringLiteral("NORVA_PEC")};
    for (const QString& schema : schemas)
        for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-journal"})
            if (name == schema + QLatin1String(suffix))
                return true;
    return false;
}

// Always throws: the message joins the path with the system's text for err, and the code is
// NVDB-FOLDER.
[[noreturn]] void failOn(const QString& what, int err)
{
    throw db::DatabaseError(
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err))),
        QStringLiteral("NVDB-FOLDER"));
}

// The entries of a folder; the system's reason when it cannot be listed.
QStringList entriesOf(const QString& folder)
{
    // Uses opendir and readdir, so an unreadable folder reports the system's errno instead of
    // looking empty. The dot entries are dropped and the names sorted.
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        failOn(folder, errno);
    QStringList names;
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    ::closedir(dir);
    names.sort();
    return names;
}

// The process's file mode creation mask.
mode_t currentUmask()
{
    // On Linux, the Umask line of /proc/self/status gives the mask in octal, so "Umask:\t0022"
    // parses to 022. When that line is not available, the mask can only be read by setting it, so
    // a value is set and the old mask restored at once.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Flushes the folder's entries so that a rename inside it is on disk. A folder that cannot be
// opened is passed over silently.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A temporary folder beside the target, locked while this process fills it.
class BuildFolder
{
public:
    // Resolves target to a clean absolute path. The temporary folder is a hidden sibling named "."
    // plus the target's name plus ".novo-" plus six random characters. Leftovers of killed runs
    // for the same target are removed before the new folder is made.
    explicit BuildFolder(const QString& target)
    {
        const QFileInfo info(QDir::cleanPath(QDir(target).absolutePath()));
        m_parent = info.absolutePath();
        m_prefix = QStringLiteral(".") + info.fileName() + QStringLiteral(".novo-");
        removeAbandoned();
        QByteArray pattern = QFile::encodeName(m_parent + u'/' + m_prefix + "XXXXXX");
        if (!::mkdtemp(pattern.data()))
            failOn(m_parent, errno);
        m_path = QFile::decodeName(pattern);
        // The folder stays locked through this descriptor until discard closes it; this is how
        // removeAbandoned in other runs sees that it is still in use.
        m_fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // mkdtemp makes the folder 0700; the database gets the mode any new
        // folder of this user gets, so others can read it when the umask
        // lets them.
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0 ||
            ::fchmod(m_fd, 0777 & ~currentUmask()) != 0) {
            // errno is saved first, because discard's calls may overwrite it.
            const int err = errno;
            discard();
            failOn(m_path, err);
        }
    }
    // Removes the temporary folder unless moveTo or a failure has already cleared its path, so a
    // build that throws leaves nothing behind.
    ~BuildFolder() { discard(); }
    BuildFolder(const BuildFolder&) = delete;
    BuildFolder& operator=(const BuildFolder&) = delete;

    const QString& path() const { return m_path; }

    // Puts the finished database in place of target, which is absent or an
    // empty folder.
    void moveTo(const QString& target)
    {
        const QString absolute = QDir(target).absolutePath();
        // rename() replaces an empty folder in one step, and fails on one
        // that is not empty.
        if (::rename(QFile::encodeName(m_path).constData(),
                     QFile::encodeName(absolute).constData()) != 0)
            failOn(target, errno);
        // The path is cleared first so that discard does not delete the database now at target;
        // discard then only closes the lock descriptor.
        m_path.clear();
        syncFolder(m_parent);
        discard();
    }

    // Puts the finished database in place of the database in target, in one
    // step where the file system can exchange two folders; the old one is
    // removed afterwards.
    void replace(const QString& target)
    {
        const QByteArray from = QFile::encodeName(m_path);
        const QByteArray to = QFile::encodeName(QDir(target).absolutePath());
        // With RENAME_EXCHANGE, the new database takes target's name and the old one takes the
        // temporary name in one step. EINVAL or ENOSYS mean the file system or kernel offers no
        // exchange; any other error stops here.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) !=
            0) {
            if (errno != EINVAL && errno != ENOSYS)
                failOn(target, errno);
            // Without the exchange: the old folder moves aside first, and
            // back when the new one cannot take its place.
            QByteArray aside = QFile::encodeName(m_parent + u'/' + m_prefix + "XXXXXX");
            if (!::mkdtemp(aside.data()))
                failOn(m_parent, errno);
            // Target moves onto the empty aside folder, which rename replaces. If that fails, the
            // aside folder is removed and target is untouched.
            if (::rename(to.constData(), aside.constData()) != 0) {
                const int err = errno;
                ::rmdir(aside.constData());
                failOn(target, err);
            }
            // If the new folder cannot take target's name, the old database is moved back from
            // aside before throwing.
            if (::rename(from.constData(), to.constData()) != 0) {
                const int err = errno;
                ::rename(aside.constData(), to.constData());
                failOn(target, err);
            }
            // The old database in aside is deleted. m_path no longer exists after the move, so
            // discard below has nothing left to delete.
            QDir(QFile::decodeName(aside)).removeRecursively();
        }
        syncFolder(m_parent);
        discard(); // the old database, now in the temporary folder
    }

private:
    // Can run more than once: path and descriptor are reset, so the destructor does nothing more
    // after moveTo, replace or a failed constructor.
    void discard()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
        m_path.clear();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Folders of runs that were killed: nobody holds their lock any more.
    void removeAbandoned() const
    {
        // Only folders with this target's prefix are considered, and symbolic links are skipped. A
        // folder whose lock can be taken without waiting has no living owner and is deleted; one
        // held by a running build fails the lock and stays.
        const QDir parent(m_parent);
        for (const QString& name :
             parent.entryList({m_prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
            const QString path = parent.filePath(name);
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                QDir(path).removeRecursively();
            ::close(fd);
        }
    }

    QString m_parent;
    QString m_prefix;
    QString m_path;
    int m_fd = -1;
};

// The contents of an embedded target folder.
enum class FolderState
{
    New,        // absent or empty
    Complete,   // a complete database
    Unfinished, // only database files, but no complete database
    Other,      // a file, or a folder with other things in it
};

// Classifies with stat first: a missing path is New and a non-folder is Other. For a folder, no
// entries means New, and any entry that is not a database file means Other. Otherwise, opening the
// database decides: Complete when it opens, Unfinished when the open reports NVDB-INCOMPLETE or
// NVDB-NOTFOUND (the message goes to why), and any other error propagates.
FolderState folderState(const QString& folder, QString* why = nullptr)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        if (errno == ENOENT)
            return FolderState::New;
        failOn(folder, errno);
    }
    if (!S_ISDIR(st.st_mode))
        return FolderState::Other;
    const QStringList names = entriesOf(folder);
    if (names.isEmpty())
        return FolderState::New;
    if (!std::all_of(names.begin(), names.end(), isDatabaseFile))
        return FolderState::Other;
    try {
        db::openSqlite(folder, {}, false);
        return FolderState::Complete;
    } catch (const db::ConnectionError& e) {
        if (e.code() != QLatin1String("NVDB-INCOMPLETE") &&
            e.code() != QLatin1String("NVDB-NOTFOUND"))
            throw;
        if (why)
            *why = e.message();
        return FolderState::Unfinished;
    }
}

qint64 boxCount(db::Connection& c)
{
    const QString sql = QStringLiteral("select count(*) from norva_pcp.lote_entrada");
    auto cur = c.open(dialect::Statement::plain(sql, true), {}, sql);
    QVector<QVariant> row;
    // Yields 0 when the query returns no row.
    return cur->fetch(row) ? row.value(0).toLongLong() : 0;
}

// Creates the database in the temporary folder, installs the schema and fills it. The connection
// ends when this returns, before the caller renames the folder.
void build(BuildFolder& into, const Options& options,
           const std::function<void(const QString&)>& progress)
{
    auto conn = db::openSqlite(into.path(), {}, true);
    db::installSchema(*conn);
    generate(*conn, options, progress);
    // Closed on return: the write-ahead logs are folded into the files.
}

} // namespace

// Keeps runs on one target apart through a hidden ".<name>.lock" file beside it, held under an
// exclusive flock until destruction. A second run fails at once with NVDB-BUSY instead of waiting.
TargetLock::TargetLock(const QString& target)
{
    const QFileInfo info(QDir::cleanPath(QDir(target).absolutePath()));
    const QString parent = info.absolutePath();
    QDir().mkpath(parent); // as the target's parents would have been
    m_path = parent + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
    const QByteArray path = QFile::encodeName(m_path);
    // The lock file goes when its holder is done; a holder that took the
    // lock on a file that was removed meanwhile tries again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            failOn(m_path, errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                throw db::DatabaseError(
                    QStringLiteral("Outra geração está criando o banco de demonstração em %1 "
                                   "agora; nada foi alterado. Espere que ela termine.")
                        .arg(target),
                    QStringLiteral("NVDB-BUSY"));
            failOn(m_path, err);
        }
        struct stat held
        {
        };
        struct stat named
        {
        };
        // The lock counts only if the descriptor still names the file at that path, with the same
        // device and inode. If the previous holder unlinked the file between open and flock, the
        // lock sits on a dead file and the loop tries again; after 100 tries it gives up with
        // EAGAIN.
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
    failOn(m_path, EAGAIN);
}

// Unlinks before closing, so a later opener creates a fresh file, and one that locked the old file
// sees the inode mismatch.
TargetLock::~TargetLock()
{
    if (m_fd >= 0) {
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
    }
}

bool isNewFolder(const QString& folder)
{
    // Throws, rather than returning false, when the folder cannot be examined for a reason other
    // than being missing.
    return folderState(folder) == FolderState::New;
}

// Options are checked before taking the lock, so bad options change nothing. Emptiness is checked
// under the lock, so no other run can fill the folder between the check and the build.
void createFolder(const QString& folder, const Options& options,
                  const std::function<void(const QString&)>& progress)
{
    if (const QString problem = checkOptions(options); !problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    const TargetLock lock(folder);
    if (folderState(folder) != FolderState::New)
        throw db::DatabaseError(
            QStringLiteral("A pasta %1 não está vazia; o banco de demonstração só é criado em "
                           "uma pasta nova ou vazia. Nada foi alterado.")
                .arg(folder),
            QStringLiteral("NVDB-FOLDER"));
    BuildFolder into(folder);
    build(into, options, progress);
    into.moveTo(folder);
}

// Acts on the folder's state. New is built and moved in, and Other is refused. Unfinished is
// rebuilt only with replace. Complete without replace is filled in place only when it has no
// boxes; Complete or Unfinished with replace is rebuilt in a temporary folder and exchanged in.
void generateFolder(const QString& folder, const Options& options, bool replace,
                    const std::function<void(const QString&)>& progress)
{
    if (const QString problem = checkOptions(options); !problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    const TargetLock lock(folder);
    QString why;
    switch (folderState(folder, &why)) {
    case FolderState::New: {
        BuildFolder into(folder);
        build(into, options, progress);
        into.moveTo(folder);
        return;
    }
    case FolderState::Other:
        throw db::DatabaseError(
            QStringLiteral("%1 não é uma pasta vazia nem um banco de dados; use uma pasta nova "
                           "ou vazia. Nada foi alterado.")
                .arg(folder),
            QStringLiteral("NVDB-FOLDER"));
    case FolderState::Unfinished:
        if (!replace)
            throw db::DatabaseError(
                QStringLiteral("%1 Nada foi alterado; para substituí-lo por um banco de "
                               "demonstração novo, use --replace.")
                    .arg(why),
                QStringLiteral("NVDB-FOLDER"));
        break;
    case FolderState::Complete:
        if (!replace) {
            // A complete database without boxes is filled in place.
            auto c = db::openSqlite(folder, {}, false);
            if (boxCount(*c) > 0)
                throw db::DatabaseError(
                    QStringLiteral("%1 já tem dados; use um destino vazio, ou --replace para "
                                   "substituí-lo. Nada foi alterado.")
                        .arg(c->target()),
                    QStringLiteral("NVDB-FOLDER"));
            generate(*c, options, progress);
            return;
        }
        break;
    }
    BuildFolder into(folder);
    build(into, options, progress);
    into.replace(folder);
}

// Runs each query in order and prints one "name: value" line per query. Date-time results are
// formatted as yyyy-MM-dd HH:mm:ss, other values through QVariant::toString, and a query that
// returns no row gives an empty value.
QString summary(db::Connection& conn)
{
    // Production entries count boxes from tables other than R (a null operation counts as P) that
    // have no reception, return or requisition. Shipped boxes are split by whether they entered by
    // return.
    const std::pair<const char*, const char*> counts[] = {
        {"empresas", "select count(*) from norva_fis.empresa"},
        {"produtos", "select count(*) from norva_ven.produto"},
        {"camaras", "select count(*) from norva_mat.camara"},
        {"tabelas de producao", "select count(*) from norva_pcp.tabela_pcp"},
        {"itens de producao", "select count(*) from norva_pcp.item_tabela_pcp"},
        {"itens sem data de producao",
         "select count(*) from norva_pcp.item_tabela_pcp where data_producao is null"},
        {"itens sem rastreabilidade",
         "select count(*) from norva_pcp.item_tabela_pcp where rastreabilidade is null"},
        {"caixas", "select count(*) from norva_pcp.lote_entrada"},
        {"caixas sem camara",
         "select count(*) from norva_pcp.lote_entrada where id_camara is null"},
        {"caixas sem certificado",
         "select count(*) from norva_pcp.lote_entrada where certificado_sanitario is null"},
        {"caixas de linha de origem T",
         "select count(*) from norva_pcp.lote_entrada le join norva_ven.produto p on "
         "p.sequencial_produto = le.sequencial_produto join norva_ven.linha l on "
         "l.sequencial_linha "
         "= p.sequencial_linha where l.origem = 'T'"},
        {"entradas de producao",
         "select count(*) from norva_pcp.lote_entrada le join norva_pcp.item_tabela_pcp it on "
         "it.id_item_tabela_pcp = le.id_item_tabela_pcp join norva_pcp.tabela_pcp t on "
         "t.id_tabela_pcp "
         "= it.id_tabela_pcp where coalesce(t.operacao, 'P') <> 'R' and "
         "le.id_item_recepcao_produto "
         "is null and le.id_item_lote_devolucao is null and le.id_requisicao_produto_item is null"},
        {"entradas de reprocesso",
         "select count(*) from norva_pcp.lote_entrada le join norva_pcp.item_tabela_pcp it on "
         "it.id_item_tabela_pcp = le.id_item_tabela_pcp join norva_pcp.tabela_pcp t on "
         "t.id_tabela_pcp "
         "= it.id_tabela_pcp where t.operacao = 'R'"},
        {"entradas por recepcao",
         "select count(*) from norva_pcp.lote_entrada where id_item_recepcao_produto is not null"},
        {"entradas por devolucao",
         "select count(*) from norva_pcp.lote_entrada where id_item_lote_devolucao is not null"},
        {"saidas por inventario", "select count(*) from norva_pcp.inventario_canceladas"},
        {"saidas para reprocesso", "select count(*) from norva_pec.pesagem_desossa"},
        {"saidas por romaneio",
         "select count(*) from norva_pcp.lote_entrada where id_item_pedido_lote is not null and "
         "id_item_lote_devolucao is null"},
        {"saidas de caixas devolvidas",
         "select count(*) from norva_pcp.lote_entrada where id_item_pedido_lote is not null and "
         "id_item_lote_devolucao is not null"},
        {"romaneios", "select count(*) from norva_ven.romaneio"},
        {"pedidos", "select count(*) from norva_ven.pedido"},
        {"caixas requisitadas", "select count(*) from norva_pcp.lote_entrada where "
                                "id_requisicao_produto_item is not null"},
        {"primeira producao", "select min(data_producao) from norva_pcp.lote_entrada"},
        {"ultima producao", "select max(data_producao) from norva_pcp.lote_entrada"},
    };
    QString out;
    for (const auto& [name, sql] : counts) {
        const QString text = QString::fromUtf8(sql);
        auto cur = conn.open(dialect::Statement::plain(text, true), {}, text);
        QVector<QVariant> row;
        QString value;
        if (cur->fetch(row)) {
            const QVariant& v = row.value(0);
            value = v.typeId() == QMetaType::QDateTime
                        ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : v.toString();
        }
        out += QString::fromUtf8(name) + QStringLiteral(": ") + value + u'\n';
    }
    return out;
}

} // namespace norva::demo
