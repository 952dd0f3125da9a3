#pragma once

// Layers 2 to 4 of the movement report in memory: from the movements of the
// boxes (one per box movement, with ids and box figures) and the items and
// chambers they refer to, the grouped rows with their twelve sums, the rows
// that moved something, QUEBRA_RASTREAB_PRODUCAO, the four running balances
// and the report's order. No database here: the run feeds it.
//
// Texts compare by their bytes (UTF-8), as the server's "C" collation and
// the embedded database do; nulls sort last.

#include "value.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace norva::report {

// Kinds of movement as the movement rows number them.
enum class MovementKind : std::uint8_t
{
    Production = 1,     // PRD, ORDEM 1
    ReprocessEntry = 2, // REC, ORDEM 1, "OP " + table
    Reception = 3,      // REC, ORDEM 1, "NF " + invoice
    Return = 4,         // REC, ORDEM 3, "BO " + occurrence report
    WriteOff = 5,       // SD, ORDEM 5, "Inventário"
    Consumption = 6,    // SD, ORDEM 5, "Ordem Produção"
    Shipment = 7,       // SD, ORDEM 2, "Romaneio"
    ReturnShipment = 8, // SD, ORDEM 4, "Romaneio"
};

// A date and time to the second as one ordered number; kNullDate is NULL
// and sorts last.
using PackedDate = std::int64_t;
constexpr PackedDate kNullDate = std::numeric_limits<std::int64_t>::max();
PackedDate packDate(const db::DateTimeParts& d);
PackedDate truncDate(PackedDate d); // the day, without the time
db::DateTimeParts unpackDate(PackedDate d);

constexpr std::uint32_t kNoText = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kNullNumber = std::numeric_limits<std::int64_t>::max();

// Distinct texts by their UTF-8 bytes, each with its text, its first 250
// characters (the report's cut) and, after rank(), its place in byte order.
class TextTable
{
public:
    std::uint32_t intern(QByteArrayView utf8);
    std::uint32_t intern(const QString& text) { return intern(QByteArrayView(text.toUtf8())); }
    void rank();
    std::uint32_t size() const { return std::uint32_t(m_entries.size()); }
    const QString& text(std::uint32_t i) const { return m_entries[i].text; }
    const QString& cut(std::uint32_t i) const { return m_entries[i].cut; }
    const std::string& bytes(std::uint32_t i) const { return m_entries[i].bytes; }
    // Order of a text among all; kNoText (last) for none.
    std::uint32_t rankOf(std::uint32_t i) const { return i == kNoText ? kNoText : m_rank[i]; }

private:
    struct Entry
    {
        std::string bytes;
        QString text;
        QString cut;
    };
    void grow();

    std::vector<Entry> m_entries;
    // Open addressing over the entries: each slot holds the upper half of
    // the text's hash and its index + 1 (0: empty). Kept at most half full.
    std::vector<std::uint64_t> m_slots;
    std::vector<std::uint32_t> m_rank;
    std::uint32_t m_last = kNoText;
};

// A growing array kept in blocks of fixed size: appending never copies what
// is stored, so a long read never holds an old and a new array at once.
template <typename T> class BlockVector
{
public:
    static constexpr size_t kBlock = 1 << 16;

    size_t size() const { return m_size; }
    T& operator[](size_t i) { return m_blocks[i / kBlock][i % kBlock]; }
    const T& operator[](size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }
    void push_back(const T& v)
    {
        if (m_size == m_blocks.size() * kBlock)
            addBlock();
        (*this)[m_size++] = v;
    }
    // Keeps the first n elements and frees the blocks after them (and the
    // one made ahead: the vector is done growing).
    void truncate(size_t n)
    {
        m_next = {};
        if (n >= m_size)
            return;
        m_size = n;
        m_blocks.resize((n + kBlock - 1) / kBlock);
    }

private:
    using Block = std::unique_ptr<T[]>;
    // Not zeroed: every element is written before it is read.
    static Block newBlock() { return std::make_unique_for_overwrite<T[]>(kBlock); }
    // A block whose pages the system has already given: faulting in fresh
    // memory (the system zeroes each page) costs as much as filling it.
    static Block touchedBlock()
    {
        Block b = newBlock();
        auto* bytes = reinterpret_cast<volatile unsigned char*>(b.get());
        for (size_t at = 0; at < kBlock * sizeof(T); at += 4096)
            bytes[at] = 0;
        return b;
    }
    // Takes the block made ahead, if any, and makes the next one on another
    // thread while this one fills.
    void addBlock()
    {
        m_blocks.push_back(m_next.valid() ? m_next.get() : newBlock());
        try {
            m_next = std::async(std::launch::async, &BlockVector::touchedBlock);
        } catch (const std::system_error&) {
            // No thread: the next block is made when needed.
        }
    }

    std::vector<Block> m_blocks;
    size_t m_size = 0;
    std::future<Block> m_next;
};

// Ids to dense slots, by open addressing over one flat array (a node per id
// costs a cache miss per lookup of a movement's item or chamber).
class IdSlots
{
public:
    // The slot of an id, or kNoText when it has none.
    std::uint32_t find(std::int64_t id) const
    {
        if (m_cells.empty())
            return kNoText;
        const size_t mask = m_cells.size() - 1;
        for (size_t at = hash(id) & mask;; at = (at + 1) & mask) {
            const Cell& c = m_cells[at];
            if (c.slot == kNoText || c.id == id)
                return c.slot;
        }
    }
    void insert(std::int64_t id, std::uint32_t slot)
    {
        if ((m_size + 1) * 2 > m_cells.size())
            grow();
        place(id, slot);
        ++m_size;
    }

private:
    struct Cell
    {
        std::int64_t id = 0;
        std::uint32_t slot = kNoText;
    };
    static size_t hash(std::int64_t id)
    {
        const std::uint64_t x = std::uint64_t(id) * 0x9e3779b97f4a7c15ULL;
        return size_t(x ^ (x >> 32));
    }
    void place(std::int64_t id, std::uint32_t slot)
    {
        const size_t mask = m_cells.size() - 1;
        size_t at = hash(id) & mask;
        while (m_cells[at].slot != kNoText)
            at = (at + 1) & mask;
        m_cells[at] = {id, slot};
    }
    void grow()
    {
        std::vector<Cell> old = std::move(m_cells);
        m_cells.assign(old.empty() ? 64 : old.size() * 2, Cell{});
        for (const Cell& c : old)
            if (c.slot != kNoText)
                place(c.id, c.slot);
    }

    std::vector<Cell> m_cells;
    size_t m_size = 0;
};

// What a production item decides for the movements of its boxes, as the
// item's row gives it (MovementItem::boxFlags).
enum ItemBoxFlag : std::uint8_t
{
    kItemReprocesses = 2, // its table reprocesses: entries are kind 2
    kItemHasProductionDate = 4,
    kItemTableNotReprocess = 8, // its table's operation is given and not 'R'
    kItemCompany = 16,          // its table is on record and passes the company filter
    kItemProduct = 32,          // its product, group and family are on record and pass
                                // the family and product filters
    kItemMix = 64,              // it passes the mix filter
};

// What a box's own product decides for its movements, as the product's row
// gives it.
enum ProductFlag : std::uint8_t
{
    kProductPasses = 1,     // it passes the product filter
    kProductHasLine = 2,    // its boxes can enter the plant
    kProductByQuantity = 4, // an entry counts the box's quantity, else 1
};

// What a movement still needs from its item and its box's product
// (MovementInput::resolve); finish() drops the movements that fail.
enum ResolveFlag : std::uint16_t
{
    kResolveEntry = 1,              // production or reprocessing entry, by the item
    kResolveNeedsDate = 2,          // a shipment only if the item has a production date
    kResolveReturned = 4,           // a returned box's shipment: only if the item has a
                                    // production date or a table that does not reprocess
    kResolveProduct = 8,            // the box's product passes the product filter
    kResolveLine = 16,              // ... and has a line, whose origin gives the quantity
    kResolveCompany = 32,           // kItemCompany
    kResolveItemProduct = 64,       // kItemProduct
    kResolveMix = 128,              // kItemMix
    kResolveMixUnlessDated = 256,   // kItemMix, or an item with a production date
    kResolveMixUnlessUndated = 512, // kItemMix, or an item without one
};

// A production item as the movements see it.
struct MovementItem
{
    std::int64_t id = 0;
    std::int64_t tabela = kNullNumber; // the item's table
    std::uint8_t boxFlags = 0;         // ItemBoxFlag
    std::int64_t familiaQuebra = 0;    // family code of the break (0 without it)
    std::int64_t codigoFamilia = 0;
    bool familiaNull = true;
    PackedDate dataAbate = kNullDate;
    std::uint32_t rastreabilidade = kNoText;   // as stored
    std::uint32_t rastreabFormatada = kNoText; // in the company's printed form
    std::uint32_t siglaTabela = kNoText;       // destination of the table's or item's order
    std::uint32_t siglaItem = kNoText;         // destination of the item's order
    std::uint32_t codigoProduto = kNoText;     // LPAD(code, 10, '0')
    std::uint32_t descricaoProduto = kNoText;
    std::uint32_t descricaoFamilia = kNoText;
};

// One box movement (layer 1).
struct MovementInput
{
    MovementKind kind = MovementKind::Production;
    std::int64_t item = 0;
    std::int64_t camara = kNullNumber;    // chamber id
    std::int64_t documento = kNullNumber; // per kind (see MovementKind)
    double quantidade = 0;                // 0 for NULL
    double pecas = 0;
    double peso = 0;
    double pesoBruto = 0;         // weight + tare, 0 when either is NULL
    PackedDate data = kNullDate;  // the box's print date
    PackedDate data2 = kNullDate; // label date (entries) or output date (exits)
    std::uint32_t certificado = kNoText;
    std::uint32_t siglaConsumo = kNoText; // destination of the consuming table (Consumption)
    std::int64_t produto = kNullNumber;   // the box's own product (kResolveProduct)
    // ResolveFlag: what finish() settles from the item and the product. An
    // entry is added as Production with its label date; it may become a
    // ReprocessEntry.
    std::uint16_t resolve = 0;
};

// One finished row: a group of movements with its figures.
struct MovementRow
{
    PackedDate data;
    PackedDate data2;
    std::int64_t documento;
    double figures[4]; // quantity, pieces, net and gross weight of the group
    std::uint32_t item;
    std::uint32_t certificado;
    std::uint32_t camara; // text of DESCRICAO_CAMARA, kNoText for NULL
    std::uint32_t sigla;
    std::uint32_t produto; // product slot until finish() (kResolveProduct)
    MovementKind kind;
    bool partitionStart;   // first row of a balance partition
    std::uint16_t resolve; // ResolveFlag until finish()
};

// The finished rows of one run.
class MovementResult
{
public:
    using Row = MovementRow;

    TextTable texts;
    std::vector<MovementItem> items;
    // The movements as they were read; each group's figures are summed into
    // its first movement, and order lists those rows in the report's order
    // (the rows are not moved: a gather of 1.5M rows in a new order costs
    // more than reading them through the order).
    BlockVector<Row> store;
    std::vector<std::uint32_t> order;

    size_t rowCount() const { return order.size(); }
    const Row& row(size_t i) const { return store[order[i]]; }
    // How the server writes a date joined to a text: a pattern with "YYYY",
    // "MM", "DD", "HH", "MI", "SS" (QUEBRA_RASTREAB_PRODUCAO).
    QString dateForm = QStringLiteral("YYYY-MM-DD HH:MI:SS");
};

// Builds a MovementResult: add the chambers, items and movements in any
// order, then finish().
class MovementEngine
{
public:
    struct Options
    {
        bool quebraCamara = false;
        // Sort on the partition keys packed into two words when they fit
        // (off: always the four-word keys; the result is the same).
        bool packedKeys = true;
    };
    explicit MovementEngine(Options options);
    ~MovementEngine();

    TextTable& texts() { return m_result->texts; }

    // The server's text of the date 2001-02-03 04:05:06 joined to a text.
    void setDateSample(const QString& sample);
    // Texts of a chamber's DESCRICAO_CAMARA: with "NÃO ENDEREÇADO" for a
    // missing description, and bare.
    void addChamber(std::int64_t id, std::uint32_t withDefault, std::uint32_t bare);
    void addItem(const MovementItem& item);
    // A product with its ProductFlag values.
    void addProduct(std::int64_t id, std::uint8_t flags);
    void addMovement(const MovementInput& m);
    qint64 movementCount() const { return qint64(m_movements.size()); }

    // Groups, filters, orders and marks the balance partitions. Movements of
    // items that were not added (the country filter) are dropped.
    std::shared_ptr<const MovementResult> finish();

private:
    std::uint32_t itemSlot(std::int64_t id);
    std::uint32_t chamberSlot(std::int64_t id);
    std::uint32_t productSlot(std::int64_t id);

    Options m_options;
    std::shared_ptr<MovementResult> m_result;
    std::vector<bool> m_itemPresent;
    IdSlots m_itemSlots;
    std::int64_t m_lastItem = 0;
    std::uint32_t m_lastItemSlot = kNoText;
    // Chamber slots (0: no chamber) with their two texts.
    IdSlots m_chamberSlots;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_chamberTexts;
    BlockVector<MovementResult::Row> m_movements;
    // Product slots with their flags (0 for a product that was not added).
    IdSlots m_productSlots;
    std::vector<std::uint8_t> m_productFlags;
};

// Values of one result column for a row (shared by the cursor and the CSV).
namespace movementcolumns {
int ordem(MovementKind k);
bool isEntry(MovementKind k);  // REC
bool isOutput(MovementKind k); // SD
} // namespace movementcolumns

} // namespace norva::report
