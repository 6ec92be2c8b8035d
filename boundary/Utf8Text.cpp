// SPDX-License-Identifier: MIT
#include "boundary/Utf8Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>

namespace Glyphmill {

// Converts whole texts between UTF-8 and QString, and offers UTF-8 bytes as plain-text MIME data
// that stays encoded until a QString is requested.
QString DecodeUtf8(std::string_view utf8)
{
    // ConvertInitialBom keeps a leading byte order mark as U+FEFF instead of dropping it.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

QByteArray EncodeUtf8(QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // encode() returns a proxy that does its work on conversion to QByteArray, which happens here
    // while the encoder still exists.
    return encoder.encode(text);
}

namespace {

const QString PlainText = QStringLiteral("text/plain");
const QString PlainUtf8 = QStringLiteral("text/plain;charset=utf-8");

} // namespace

Utf8MimeData::Utf8MimeData(QByteArray utf8)
    : utf8_(std::move(utf8))
{
}

bool Utf8MimeData::hasFormat(const QString& mimeType) const
{
    // Case is ignored but spacing is not: a space before "charset" makes no match.
    return mimeType.compare(PlainText, Qt::CaseInsensitive) == 0
        || mimeType.compare(PlainUtf8, Qt::CaseInsensitive) == 0;
}

QStringList Utf8MimeData::Formats()
{
    return {PlainText, PlainUtf8};
}

QStringList Utf8MimeData::formats() const
{
    return Formats();
}

QVariant Utf8MimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType))
        return QVariant();
    if (type.id() == QMetaType::QString)
        return DecodeUtf8(std::string_view(utf8_.constData(), std::size_t(utf8_.size())));
    // Any requested type other than QString gets the stored UTF-8 bytes.
    return utf8_;
}

} // namespace Glyphmill
