#include "value.h"

namespace norva::db {

QString fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::Number:
        return QStringLiteral("number");
    case FieldType::Text:
        return QStringLiteral("text");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Blob:
        return QStringLiteral("blob");
    case FieldType::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

FieldType fieldTypeOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return FieldType::Number;
    case QMetaType::QString:
        return FieldType::Text;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return FieldType::Date;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::Unknown;
    }
}

QString isoDateTime(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString isoDateTime(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QDateTime parseIsoDateTime(const QString& text)
{
    const qsizetype n = text.size();
    if (n < 10 || n > 26)
        return {};
    auto digits = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            if (i >= n || !text[i].isDigit())
                return false;
        return true;
    };
    if (!digits(0, 4) || text[4] != u'-' || !digits(5, 2) || text[7] != u'-' || !digits(8, 2))
        return {};
    const QDate d(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    if (!d.isValid())
        return {};
    if (n == 10)
        return QDateTime(d, QTime(0, 0));
    if ((text[10] != u' ' && text[10] != u'T') || n < 16 || !digits(11, 2) || text[13] != u':' ||
        !digits(14, 2))
        return {};
    int sec = 0;
    int msec = 0;
    if (n > 16) {
        if (n < 19 || text[16] != u':' || !digits(17, 2))
            return {};
        sec = text.mid(17, 2).toInt();
        if (n > 19) {
            if (text[19] != u'.' || !digits(20, n - 20))
                return {};
            msec = text.mid(20, 3).leftJustified(3, u'0').toInt();
        }
    }
    const QTime t(text.mid(11, 2).toInt(), text.mid(14, 2).toInt(), sec, msec);
    if (!t.isValid())
        return {};
    return QDateTime(d, t);
}

} // namespace norva::db
