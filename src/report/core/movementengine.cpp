#include "movementengine.h"

#include "heap.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace norva::report {

// ---------------------------------------------------------------------------
// Dates

PackedDate packDate(const db::DateTimeParts& d)
{
    return ((((std::int64_t(d.year) * 13 + d.month) * 32 + d.day) * 24 + d.hour) * 60 + d.minute) *
               60 +
           d.second;
}

PackedDate truncDate(PackedDate d)
{
    if (d == kNullDate)
        return d;
    return d - d % (24 * 60 * 60);
}

db::DateTimeParts unpackDate(PackedDate p)
{
    db::DateTimeParts d;
    d.second = int(p % 60);
    p /= 60;
    d.minute = int(p % 60);
    p /= 60;
    d.hour = int(p % 24);
    p /= 24;
    d.day = int(p % 32);
    p /= 32;
    d.month = int(p % 13);
    d.year = int(p / 13);
    return d;
}

// ---------------------------------------------------------------------------
// Texts

namespace {

// The first 250 characters (code points), as SUBSTR(text, 1, 250).
QString cut250(const QString& s)
{
    if (s.size() <= 250)
        return s;
    qsizetype chars = 0;
    qsizetype i = 0;
    while (i < s.size() && chars < 250) {
        i += (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
        ++chars;
    }
    return s.left(i);
}

} // namespace

namespace {

std::uint64_t textHash(std::string_view s)
{
    // FNV-1a, then a final mix so that both halves depend on every byte.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : s) {
        h ^= std::uint8_t(c);
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return h;
}

} // namespace

void TextTable::grow()
{
    const size_t size = m_slots.empty() ? 4096 : m_slots.size() * 2;
    std::vector<std::uint64_t> slots(size, 0);
    const size_t mask = size - 1;
    for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
        const std::uint64_t h = textHash(m_entries[i].bytes);
        size_t at = size_t(h) & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = (h & 0xffffffff00000000ULL) | (std::uint64_t(i) + 1);
    }
    m_slots = std::move(slots);
}

std::uint32_t TextTable::intern(QByteArrayView utf8)
{
    const std::string_view key(utf8.data(), size_t(utf8.size()));
    // Rows often repeat the text of the row before.
    if (m_last != kNoText && key == m_entries[m_last].bytes)
        return m_last;
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        grow();
    const std::uint64_t h = textHash(key);
    const std::uint64_t tag = h & 0xffffffff00000000ULL;
    const size_t mask = m_slots.size() - 1;
    size_t at = size_t(h) & mask;
    for (;; at = (at + 1) & mask) {
        const std::uint64_t slot = m_slots[at];
        if (slot == 0)
            break;
        if ((slot & 0xffffffff00000000ULL) == tag) {
            const auto index = std::uint32_t((slot & 0xffffffffULL) - 1);
            if (m_entries[index].bytes == key) {
                m_last = index;
                return index;
            }
        }
    }
    const auto index = std::uint32_t(m_entries.size());
    Entry e;
    e.bytes.assign(key);
    e.text = QString::fromUtf8(utf8.data(), utf8.size());
    e.cut = cut250(e.text);
    m_entries.push_back(std::move(e));
    m_slots[at] = tag | (std::uint64_t(index) + 1);
    m_rank.clear();
    m_last = index;
    return index;
}

void TextTable::rank()
{
    std::vector<std::uint32_t> order(m_entries.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return m_entries[a].bytes < m_entries[b].bytes;
    });
    m_rank.assign(m_entries.size(), 0);
    for (std::uint32_t r = 0; r < order.size(); ++r)
        m_rank[order[r]] = r;
    // The lookup slots are not needed once the texts are ranked.
    m_slots = {};
    m_last = kNoText;
}

// ---------------------------------------------------------------------------
// Column rules

namespace movementcolumns {

int ordem(MovementKind k)
{
    switch (k) {
    case MovementKind::Return:
        return 3;
    case MovementKind::WriteOff:
    case MovementKind::Consumption:
        return 5;
    case MovementKind::Shipment:
        return 2;
    case MovementKind::ReturnShipment:
        return 4;
    default:
        return 1;
    }
}

bool isEntry(MovementKind k)
{
    return k == MovementKind::ReprocessEntry || k == MovementKind::Reception ||
           k == MovementKind::Return;
}

bool isOutput(MovementKind k)
{
    return std::uint8_t(k) >= std::uint8_t(MovementKind::WriteOff);
}

} // namespace movementcolumns

// ---------------------------------------------------------------------------
// Engine

MovementEngine::MovementEngine(Options options)
    : m_options(options), m_result(std::make_shared<MovementResult>())
{
    // Slot 0: a box without chamber ("NULL || ' - ' || ...").
    m_chamberTexts.push_back({m_result->texts.intern(QStringLiteral(" - NÃO ENDEREÇADO")),
                              m_result->texts.intern(QStringLiteral(" - "))});
}

MovementEngine::~MovementEngine() = default;

void MovementEngine::setDateSample(const QString& sample)
{
    QString form = sample;
    if (form.startsWith(u'x'))
        form.remove(0, 1);
    if (!form.contains(QLatin1String("2001")) || !form.contains(QLatin1String("06")))
        return; // not a form this reads; keep ISO
    form.replace(QLatin1String("2001"), QLatin1String("YYYY"));
    form.replace(QLatin1String("02"), QLatin1String("MM"));
    form.replace(QLatin1String("03"), QLatin1String("DD"));
    form.replace(QLatin1String("04"), QLatin1String("HH"));
    form.replace(QLatin1String("05"), QLatin1String("MI"));
    form.replace(QLatin1String("06"), QLatin1String("SS"));
    m_result->dateForm = form;
}

std::uint32_t MovementEngine::chamberSlot(std::int64_t id)
{
    if (id == kNullNumber)
        return 0;
    if (const std::uint32_t found = m_chamberSlots.find(id); found != kNoText)
        return found;
    const auto slot = std::uint32_t(m_chamberTexts.size());
    m_chamberTexts.push_back({kNoText, kNoText});
    m_chamberSlots.insert(id, slot);
    return slot;
}

void MovementEngine::addChamber(std::int64_t id, std::uint32_t withDefault, std::uint32_t bare)
{
    m_chamberTexts[chamberSlot(id)] = {withDefault, bare};
}

std::uint32_t MovementEngine::itemSlot(std::int64_t id)
{
    if (m_lastItemSlot != kNoText && id == m_lastItem)
        return m_lastItemSlot;
    std::uint32_t slot = m_itemSlots.find(id);
    if (slot == kNoText) {
        slot = std::uint32_t(m_result->items.size());
        MovementItem placeholder;
        placeholder.id = id;
        m_result->items.push_back(placeholder);
        m_itemPresent.push_back(false);
        m_itemSlots.insert(id, slot);
    }
    m_lastItem = id;
    m_lastItemSlot = slot;
    return slot;
}

void MovementEngine::addItem(const MovementItem& item)
{
    const std::uint32_t slot = itemSlot(item.id);
    m_result->items[slot] = item;
    m_itemPresent[slot] = true;
}

std::uint32_t MovementEngine::productSlot(std::int64_t id)
{
    std::uint32_t slot = m_productSlots.find(id);
    if (slot == kNoText) {
        slot = std::uint32_t(m_productFlags.size());
        m_productFlags.push_back(0);
        m_productSlots.insert(id, slot);
    }
    return slot;
}

void MovementEngine::addProduct(std::int64_t id, std::uint8_t flags)
{
    m_productFlags[productSlot(id)] = flags;
}

void MovementEngine::addMovement(const MovementInput& m)
{
    MovementResult::Row r{};
    r.kind = m.kind;
    r.item = itemSlot(m.item);
    r.camara = chamberSlot(m.camara);
    r.certificado = m.certificado;
    r.sigla = m.siglaConsumo;
    r.data = m.data;
    r.figures[0] = m.quantidade;
    r.figures[1] = m.pecas;
    r.figures[2] = m.peso;
    r.figures[3] = m.pesoBruto;
    r.resolve = m.resolve;
    if (m.resolve & (kResolveProduct | kResolveLine))
        r.produto = productSlot(m.produto);
    if (m.resolve & kResolveEntry) {
        // Kept as a reprocessing entry would have it; finish() makes it a
        // production when the item's table does not reprocess.
        r.data2 = truncDate(m.data2);
        r.documento = kNullNumber;
        m_movements.push_back(r);
        return;
    }
    // The date of the movement: the label's day for entries of kind REC, the
    // output's day (the invoice date as it is for shipments); none for
    // production, whose movement date is the print date.
    switch (m.kind) {
    case MovementKind::Production:
        r.data2 = kNullDate;
        r.documento = kNullNumber; // production carries no document
        break;
    case MovementKind::Shipment:
    case MovementKind::ReturnShipment:
        r.data2 = m.data2;
        r.documento = m.documento;
        break;
    default:
        r.data2 = truncDate(m.data2);
        r.documento = m.documento;
    }
    m_movements.push_back(r);
}

namespace {

using Row = MovementResult::Row;

// The text of a whole number as the server writes it.
struct NumberText
{
    char buf[24];
    int size;
    explicit NumberText(std::int64_t v)
    {
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        size = int(r.ptr - buf);
    }
    int compare(const NumberText& o) const
    {
        const int c = std::memcmp(buf, o.buf, size_t(std::min(size, o.size)));
        return c != 0 ? c : size - o.size;
    }
};

int cmp64(std::int64_t a, std::int64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int cmpU32(std::uint32_t a, std::uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// DOCUMENTO_ENTRADA as text: "OP n", "NF n", "BO n"; NULL for other kinds.
int compareEntryDocuments(const Row& a, const Row& b)
{
    auto prefix = [](MovementKind k) -> const char* {
        switch (k) {
        case MovementKind::ReprocessEntry:
            return "OP ";
        case MovementKind::Reception:
            return "NF ";
        case MovementKind::Return:
            return "BO ";
        default:
            return nullptr;
        }
    };
    const char* pa = prefix(a.kind);
    const char* pb = prefix(b.kind);
    if (!pa || !pb)
        return (pa ? 0 : 1) - (pb ? 0 : 1);
    if (const int c = std::strcmp(pa, pb); c != 0)
        return c;
    if (a.documento == kNullNumber || b.documento == kNullNumber)
        return (a.documento == kNullNumber ? -1 : 0) - (b.documento == kNullNumber ? -1 : 0);
    return NumberText(a.documento).compare(NumberText(b.documento));
}

bool isShipment(MovementKind k)
{
    return k == MovementKind::Shipment || k == MovementKind::ReturnShipment;
}

// SEQUENCIAL_ROMANEIO as text; NULL for other kinds and without the break.
int compareShippingLists(const Row& a, const Row& b)
{
    const bool na = !isShipment(a.kind) || a.documento == kNullNumber;
    const bool nb = !isShipment(b.kind) || b.documento == kNullNumber;
    if (na || nb)
        return int(na) - int(nb);
    return NumberText(a.documento).compare(NumberText(b.documento));
}

int processo(MovementKind k)
{
    switch (k) {
    case MovementKind::WriteOff:
        return 0; // "Inventário"
    case MovementKind::Consumption:
        return 1; // "Ordem Produção"
    case MovementKind::Shipment:
    case MovementKind::ReturnShipment:
        return 2; // "Romaneio"
    default:
        return 3; // NULL, last
    }
}

std::int64_t dataMovimentacao(const Row& r)
{
    return r.kind == MovementKind::Production ? r.data : r.data2;
}

std::int64_t dataRecepcao(const Row& r)
{
    return movementcolumns::isEntry(r.kind) ? r.data2 : kNullDate;
}

std::int64_t dataSaida(const Row& r)
{
    return movementcolumns::isOutput(r.kind) ? r.data2 : kNullDate;
}

std::int64_t ordemProducaoSaida(const Row& r)
{
    return r.kind == MovementKind::Consumption ? r.documento : kNullNumber;
}

std::int64_t documentoSaida(const Row& r)
{
    return movementcolumns::isOutput(r.kind) ? r.documento : kNullNumber;
}

struct SortEntry
{
    std::uint64_t k0; // family of the break, chamber text
    std::uint64_t k1; // product code, slaughter date and traceability code
    std::uint64_t k2; // certificate
    std::uint64_t k3; // print date
    std::uint32_t index;
};

bool samePartition(const SortEntry& a, const SortEntry& b)
{
    return a.k0 == b.k0 && a.k1 == b.k1 && a.k2 == b.k2 && a.k3 == b.k3;
}

// -1, 0 or 1 as the partition keys of a and b order.
int comparePartitions(const SortEntry& a, const SortEntry& b)
{
    if (a.k0 != b.k0)
        return a.k0 < b.k0 ? -1 : 1;
    if (a.k1 != b.k1)
        return a.k1 < b.k1 ? -1 : 1;
    if (a.k2 != b.k2)
        return a.k2 < b.k2 ? -1 : 1;
    if (a.k3 != b.k3)
        return a.k3 < b.k3 ? -1 : 1;
    return 0;
}

// The same keys packed into two words when their ranges allow (the usual
// case): 24 bytes a movement instead of 40, and two comparisons instead of
// four. Each field keeps its order, a null its place after every value.
struct PackedSortEntry
{
    std::uint64_t a; // family, chamber text, product code, variant
    std::uint64_t b; // certificate, print date from the earliest
    std::uint32_t index;
};

bool samePartition(const PackedSortEntry& x, const PackedSortEntry& y)
{
    return x.a == y.a && x.b == y.b;
}

int comparePartitions(const PackedSortEntry& x, const PackedSortEntry& y)
{
    if (x.a != y.a)
        return x.a < y.a ? -1 : 1;
    if (x.b != y.b)
        return x.b < y.b ? -1 : 1;
    return 0;
}

int bitsFor(std::uint64_t largest)
{
    int bits = 0;
    while (bits < 64 && (largest >> bits) != 0)
        ++bits;
    return bits;
}

} // namespace

namespace {

// Settles a movement by its item and its box's product (see ResolveFlag);
// false when it is not one of the report's.
bool resolveMovement(Row& r, const MovementItem& it, std::uint8_t product)
{
    const std::uint16_t q = r.resolve;
    if ((q & kResolveProduct) && !(product & kProductPasses))
        return false;
    if (q & kResolveLine) {
        if (!(product & kProductHasLine))
            return false;
        if (!(product & kProductByQuantity))
            r.figures[0] = 1;
    }
    const std::uint8_t f = it.boxFlags;
    if (((q & kResolveCompany) && !(f & kItemCompany)) ||
        ((q & kResolveItemProduct) && !(f & kItemProduct)) ||
        ((q & kResolveMix) && !(f & kItemMix)))
        return false;
    if ((q & kResolveMixUnlessDated) && !(f & (kItemMix | kItemHasProductionDate)))
        return false;
    if ((q & kResolveMixUnlessUndated) && !(f & kItemMix) && (f & kItemHasProductionDate))
        return false;
    if ((q & kResolveNeedsDate) && !(f & kItemHasProductionDate))
        return false;
    if ((q & kResolveReturned) && !(f & (kItemHasProductionDate | kItemTableNotReprocess)))
        return false;
    if (q & kResolveEntry) {
        if (f & kItemReprocesses) {
            r.kind = MovementKind::ReprocessEntry;
            r.documento = it.tabela;
        } else {
            r.kind = MovementKind::Production;
            r.data2 = kNullDate;
        }
    }
    r.resolve = 0;
    return true;
}

} // namespace

std::shared_ptr<const MovementResult> MovementEngine::finish()
{
    // The sort array of a long read is made, its fresh pages faulted in, on
    // another thread while the movements are settled and the texts ranked
    // (as many entries as movements; fewer are used when some are dropped).
    using PackedEntries = std::vector<PackedSortEntry, HugePageAllocator<PackedSortEntry>>;
    const size_t read = m_movements.size();
    std::future<PackedEntries> packedAhead;
    if (read >= BlockVector<Row>::kBlock) {
        try {
            packedAhead = std::async(std::launch::async, [read] { return PackedEntries(read); });
        } catch (const std::system_error&) {
            // No thread: made when needed.
        }
    }

    MovementResult& res = *m_result;
    TextTable& texts = res.texts;
    texts.rank();
    auto& items = res.items;

    // Movements of items that were not listed (the country filter) go, and
    // the movements take what their items and products decide.
    {
        size_t w = 0;
        for (size_t i = 0; i < m_movements.size(); ++i) {
            Row& r = m_movements[i];
            if (!m_itemPresent[r.item] ||
                (r.resolve && !resolveMovement(r, items[r.item],
                                               (r.resolve & (kResolveProduct | kResolveLine))
                                                   ? m_productFlags[r.produto]
                                                   : std::uint8_t(0))))
                continue;
            m_movements[w++] = r;
        }
        m_movements.truncate(w);
    }

    // Per item: the family of the break, the product and the pair of
    // slaughter date and traceability code (as stored and as printed), each
    // as a dense order.
    const size_t nItems = items.size();
    std::vector<std::uint32_t> familyRank(nItems), variantRaw(nItems), variantFmt(nItems);
    {
        std::vector<std::int64_t> families;
        for (size_t i = 0; i < nItems; ++i)
            if (m_itemPresent[i])
                families.push_back(items[i].familiaQuebra);
        std::sort(families.begin(), families.end());
        families.erase(std::unique(families.begin(), families.end()), families.end());
        struct Variant
        {
            std::int64_t date;
            std::uint32_t code;
            std::uint32_t slot; // item * 2 + formatted
        };
        std::vector<Variant> variants;
        variants.reserve(nItems * 2);
        for (size_t i = 0; i < nItems; ++i) {
            if (!m_itemPresent[i])
                continue;
            familyRank[i] = std::uint32_t(
                std::lower_bound(families.begin(), families.end(), items[i].familiaQuebra) -
                families.begin());
            variants.push_back(
                {items[i].dataAbate, texts.rankOf(items[i].rastreabilidade), std::uint32_t(i * 2)});
            variants.push_back({items[i].dataAbate, texts.rankOf(items[i].rastreabFormatada),
                                std::uint32_t(i * 2 + 1)});
        }
        std::sort(variants.begin(), variants.end(), [](const Variant& a, const Variant& b) {
            return a.date != b.date ? a.date < b.date : a.code < b.code;
        });
        std::uint32_t rank = 0;
        for (size_t v = 0; v < variants.size(); ++v) {
            if (v > 0 && (variants[v].date != variants[v - 1].date ||
                          variants[v].code != variants[v - 1].code))
                ++rank;
            (variants[v].slot % 2 ? variantFmt : variantRaw)[variants[v].slot / 2] = rank;
        }
    }

    // Texts of DESCRICAO_CAMARA and SIGLA of each movement.
    const bool quebraCamara = m_options.quebraCamara;
    for (size_t i = 0; i < m_movements.size(); ++i) {
        Row& r = m_movements[i];
        // A chamber id that matches no chamber reads as no chamber, as the
        // outer join to the chambers gives it.
        const auto& chamber = m_chamberTexts[r.camara].first == kNoText ? m_chamberTexts[0]
                                                                        : m_chamberTexts[r.camara];
        const bool bare = r.kind == MovementKind::WriteOff || r.kind == MovementKind::Consumption;
        r.camara = quebraCamara ? (bare ? chamber.second : chamber.first) : kNoText;
        const MovementItem& it = items[r.item];
        if (r.kind == MovementKind::WriteOff)
            r.sigla = it.siglaItem;
        else if (r.kind != MovementKind::Consumption)
            r.sigla = it.siglaTabela;
    }

    auto formatted = [](MovementKind k) {
        return k == MovementKind::Production || k == MovementKind::Shipment ||
               k == MovementKind::ReturnShipment;
    };

    // The report's order: one sort on the partition's keys, then the window's
    // order and the remaining grouping values.
    const size_t n = m_movements.size();
    auto variantOf = [&](const Row& r) {
        return formatted(r.kind) ? variantFmt[r.item] : variantRaw[r.item];
    };
    auto buildWide = [&](auto& entries) {
        for (size_t i = 0; i < n; ++i) {
            const Row& r = m_movements[i];
            const MovementItem& it = items[r.item];
            SortEntry& e = entries[i];
            e.k0 = (std::uint64_t(familyRank[r.item]) << 32) | texts.rankOf(r.camara);
            e.k1 = (std::uint64_t(texts.rankOf(it.codigoProduto)) << 32) | variantOf(r);
            e.k2 = texts.rankOf(r.certificado);
            e.k3 = std::uint64_t(r.data);
            e.index = std::uint32_t(i);
        }
    };
    // Field widths of the packed keys: a text rank is below the number of
    // texts (a null text takes that number), a print date is counted from the
    // earliest (a null one takes the span + 1).
    PackedDate firstDate = kNullDate, lastDate = 0;
    std::uint32_t families = 0, variants = 0;
    for (size_t i = 0; i < n; ++i) {
        const Row& r = m_movements[i];
        if (r.data != kNullDate) {
            firstDate = std::min(firstDate, r.data);
            lastDate = std::max(lastDate, r.data);
        }
        families = std::max(families, familyRank[r.item]);
        variants = std::max(variants, variantOf(r));
    }
    const std::uint64_t dateSpan =
        firstDate == kNullDate ? 0 : std::uint64_t(lastDate - firstDate) + 1;
    const int textBits = bitsFor(texts.size());
    const int familyBits = bitsFor(families);
    const int variantBits = bitsFor(variants);
    const int dateBits = bitsFor(dateSpan);
    const bool packable = m_options.packedKeys && familyBits + 2 * textBits + variantBits <= 64 &&
                          textBits + dateBits <= 64;
    auto textKey = [&](std::uint32_t text) -> std::uint64_t {
        return text == kNoText ? texts.size() : texts.rankOf(text);
    };
    auto buildPacked = [&](auto& entries) {
        for (size_t i = 0; i < n; ++i) {
            const Row& r = m_movements[i];
            const MovementItem& it = items[r.item];
            PackedSortEntry& e = entries[i];
            e.a = ((((std::uint64_t(familyRank[r.item]) << textBits) | textKey(r.camara))
                        << textBits |
                    textKey(it.codigoProduto))
                   << variantBits) |
                  variantOf(r);
            const std::uint64_t date =
                r.data == kNullDate ? dateSpan : std::uint64_t(r.data - firstDate);
            e.b = dateBits == 0 ? textKey(r.certificado)
                                : (textKey(r.certificado) << dateBits) | date;
            e.index = std::uint32_t(i);
        }
    };

    const auto& movs = m_movements;
    auto tail = [&](const Row& a, const Row& b) -> int {
        if (int c = cmp64(dataMovimentacao(a), dataMovimentacao(b)))
            return c;
        if (int c = movementcolumns::ordem(a.kind) - movementcolumns::ordem(b.kind))
            return c;
        if (int c = cmp64(dataRecepcao(a), dataRecepcao(b)))
            return c;
        if (int c = cmp64(dataSaida(a), dataSaida(b)))
            return c;
        if (int c = compareShippingLists(a, b))
            return c;
        if (int c = cmp64(ordemProducaoSaida(a), ordemProducaoSaida(b)))
            return c;
        if (int c = cmpU32(texts.rankOf(a.sigla), texts.rankOf(b.sigla)))
            return c;
        if (int c = compareEntryDocuments(a, b))
            return c;
        if (int c = processo(a.kind) - processo(b.kind))
            return c;
        if (int c = cmp64(documentoSaida(a), documentoSaida(b)))
            return c;
        const MovementItem& ia = items[a.item];
        const MovementItem& ib = items[b.item];
        if (int c = cmp64(ia.familiaNull ? kNullNumber : ia.codigoFamilia,
                          ib.familiaNull ? kNullNumber : ib.codigoFamilia))
            return c;
        if (int c = cmpU32(texts.rankOf(ia.descricaoFamilia), texts.rankOf(ib.descricaoFamilia)))
            return c;
        if (int c = cmpU32(texts.rankOf(ia.descricaoProduto), texts.rankOf(ib.descricaoProduto)))
            return c;
        // Movement kinds that the values above do not tell apart never share
        // a group (production has no entry document, the others have one).
        return int(a.kind) - int(b.kind);
    };
    std::vector<std::uint32_t> order;
    auto groupAndOrder = [&](auto& entries) {
        std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            if (const int c = comparePartitions(a, b))
                return c < 0;
            return tail(movs[a.index], movs[b.index]) < 0;
        });

        // Groups (layer 2), the rows that moved something (layer 3) and the
        // partitions of the running balances (layer 4), walking the movements in
        // the sorted order: each group's figures go into its first movement,
        // whose position joins the order when its quantity is above 0. The
        // movements are read through the sorted entries rather than moved: the
        // reads do not depend on each other, so the processor overlaps them.
        size_t head = 0;          // sort entry of the current group's first movement
        size_t lastKeptEntry = 0; // sort entry of the last kept row
        bool anyKept = false;
        auto close = [&](size_t groupHead) {
            Row& g = m_movements[entries[groupHead].index];
            if (g.figures[0] > 0) { // QTDE of its kind > 0
                g.partitionStart =
                    !anyKept || !samePartition(entries[lastKeptEntry], entries[groupHead]);
                lastKeptEntry = groupHead;
                anyKept = true;
                order.push_back(entries[groupHead].index);
            }
        };
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && samePartition(entries[head], entries[i])) {
                Row& g = m_movements[entries[head].index];
                const Row& r = m_movements[entries[i].index];
                if (tail(g, r) == 0) {
                    for (int f = 0; f < 4; ++f)
                        g.figures[f] += r.figures[f];
                    continue;
                }
            }
            if (i > 0)
                close(head);
            head = i;
        }
        if (n > 0)
            close(head);
    };
    // Sort arrays of a long period go beyond the heap's own blocks.
    if (packable) {
        PackedEntries entries = packedAhead.valid() ? packedAhead.get() : PackedEntries();
        entries.resize(n);
        buildPacked(entries);
        order.reserve(n);
        groupAndOrder(entries);
    } else {
        std::vector<SortEntry, HugePageAllocator<SortEntry>> entries(n);
        buildWide(entries);
        order.reserve(n);
        groupAndOrder(entries);
    }
    order.shrink_to_fit();
    res.order = std::move(order);
    res.store = std::move(m_movements);
    m_movements = {};
    return m_result;
}

} // namespace norva::report
