// SPDX-License-Identifier: MIT
// UTF-8 text in and out of Qt's strings and mime data, with every character
// kept: the clipboard's text comes and goes as UTF-8, and a text may well
// begin with U+FEFF.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <string_view>

namespace Glyphmill {

// Decodes UTF-8 as QString::fromUtf8 does (each malformed sequence becomes
// U+FFFD), except that a byte-order mark at the start is the text's own
// U+FEFF, not dropped.
QString DecodeUtf8(std::string_view utf8);
// Encodes text as UTF-8. UTF-8 cannot hold a lone surrogate: each becomes
// U+FFFD, the character that marks one lost, not a question mark as
// QString::toUtf8 writes.
QByteArray EncodeUtf8(QStringView text);

// Plain text held as its UTF-8 bytes, offered as "text/plain" and
// "text/plain;charset=utf-8". A reader that asks for bytes gets these very
// bytes, shared, not converted; one that asks for a string gets DecodeUtf8
// of them. So a huge text on the clipboard is held once, and served to
// each paste without a conversion.
class Utf8MimeData final : public QMimeData {
    Q_OBJECT

public:
    explicit Utf8MimeData(QByteArray utf8);

    const QByteArray& utf8() const { return utf8_; }
    // The forms it offers, for a clipboard that offers the bytes itself.
    static QStringList Formats();

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray utf8_;
};

} // namespace Glyphmill
