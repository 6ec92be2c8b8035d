// SPDX-License-Identifier: MIT
#include "ui/AutoRepair.h"

#include <algorithm>
#include <string>
#include <utility>

#include "boundary/Utf8Text.h"
#include "ui/Texts.h"

namespace Glyphmill::AutoRepair {
Repaired RepairText(std::string_view utf8)
{
    Repair::Result r = Repair::RepairText(utf8);
    if (!r.changed())
        return {std::string(), {}, r.lost};
    return {std::move(r.text), std::move(r.chain), r.lost};
}

std::vector<Variant> Variants(std::string_view utf8, std::size_t count)
{
    std::vector<Variant> variants;
    for (Repair::Candidate& c : Repair::Candidates(utf8, count))
        variants.push_back({c.chain.empty() ? std::string(utf8) : std::move(c.text), std::move(c.chain), c.lost});
    return variants;
}

QString Status(const Repair::Chain& chain, std::size_t lost)
{
    if (chain.empty())
        return QString::fromUtf8(Texts::StatusLeftAsIs);
    QString status = QString::fromUtf8(Texts::StatusRepaired).arg(QString::fromStdString(Repair::DescribeChainRu(chain)));
    if (lost > 0)
        status += QString::fromUtf8(Texts::StatusLost).arg(lost);
    return status;
}

QString ChainCaption(const Repair::Chain& chain)
{
    if (chain.empty())
        return QString::fromUtf8(Texts::VariantLeaveAsIs);
    return QString::fromStdString(Repair::DescribeChainRu(chain));
}

bool LooksGarbled(QStringView text)
{
    QStringView judged = text.left(JudgedCharacters);
    // Never judge half of a surrogate pair.
    if (!judged.isEmpty() && judged.back().isHighSurrogate())
        judged.chop(1);
    const QByteArray utf8 = EncodeUtf8(judged);
    return !Repair::DecideChain(std::string_view(utf8.constData(), std::size_t(utf8.size()))).empty();
}

bool LooksGarbled(std::string_view utf8)
{
    // No UTF-16 unit takes more than three bytes of UTF-8, so four times as
    // many bytes surely hold the judged units; the cut goes before a lead
    // byte, where decoding the beginning gives what decoding the whole does.
    std::size_t size = std::min(utf8.size(), std::size_t{4} * JudgedCharacters);
    while (size < utf8.size() && size > 0 && (static_cast<unsigned char>(utf8[size]) & 0xC0) == 0x80)
        --size;
    return LooksGarbled(DecodeUtf8(utf8.substr(0, size)));
}

} // namespace Glyphmill::AutoRepair
