#include "platform/property_list.h"

#include <QXmlStreamReader>

namespace pilo {

namespace {

constexpr int kMaxDepth = 64;

std::optional<QVariant> readValue(QXmlStreamReader& xml, int depth);

// Reads the text of a simple element and leaves the reader on its end tag.
std::optional<QString> readText(QXmlStreamReader& xml) {
    const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError()) return std::nullopt;
    return text;
}

std::optional<QVariant> readDict(QXmlStreamReader& xml, int depth) {
    QVariantMap map;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key")) return std::nullopt;
        auto key = readText(xml);
        if (!key || !xml.readNextStartElement()) return std::nullopt;
        auto value = readValue(xml, depth + 1);
        if (!value) return std::nullopt;
        map.insert(*key, *value);
    }
    if (xml.hasError()) return std::nullopt;
    return QVariant(map);
}

std::optional<QVariant> readArray(QXmlStreamReader& xml, int depth) {
    QVariantList list;
    while (xml.readNextStartElement()) {
        auto value = readValue(xml, depth + 1);
        if (!value) return std::nullopt;
        list.append(*value);
    }
    if (xml.hasError()) return std::nullopt;
    return QVariant(list);
}

// The reader stands on the value's start element.
std::optional<QVariant> readValue(QXmlStreamReader& xml, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    const auto name = xml.name();
    if (name == QLatin1String("dict")) return readDict(xml, depth);
    if (name == QLatin1String("array")) return readArray(xml, depth);
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        xml.skipCurrentElement();
        if (xml.hasError()) return std::nullopt;
        return QVariant(value);
    }
    auto text = readText(xml);
    if (!text) return std::nullopt;
    if (name == QLatin1String("string") || name == QLatin1String("date")) return QVariant(*text);
    if (name == QLatin1String("integer")) {
        bool ok = false;
        const qint64 v = text->trimmed().toLongLong(&ok);
        if (!ok) return std::nullopt;
        return QVariant(v);
    }
    if (name == QLatin1String("real")) {
        bool ok = false;
        const double v = text->trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
        return QVariant(v);
    }
    if (name == QLatin1String("data")) {
        QByteArray compact = text->toLatin1();
        compact.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
        auto decoded =
            QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        return QVariant(*decoded);
    }
    return std::nullopt;
}

}  // namespace

std::optional<QVariant> parsePropertyList(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    // The document's own declarations (an internal subset) are refused: an entity declared there
    // expands at every reference, so that a small file could read as gigabytes of text. A
    // property list's declaration names Apple's DTD and nothing else.
    while (!xml.atEnd() && !xml.isStartElement()) {
        xml.readNext();
        if (xml.isDTD() && xml.text().contains(QLatin1Char('['))) return std::nullopt;
    }
    if (!xml.isStartElement() || xml.name() != QLatin1String("plist")) return std::nullopt;
    if (!xml.readNextStartElement()) return std::nullopt;
    auto value = readValue(xml, 0);
    if (!value) return std::nullopt;
    // Only closing tags and white space may follow the single top-level value.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) return std::nullopt;
    }
    if (xml.hasError()) return std::nullopt;
    return value;
}

}  // namespace pilo
