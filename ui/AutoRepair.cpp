// SPDX-License-Identifier: MIT
#include "ui/AutoRepair.h"

#include <string>

#include "ui/Texts.h"

namespace Glyphmill::AutoRepair {
namespace {

std::string ToUtf8(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QString FromUtf8(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

Repaired RepairText(QStringView text)
{
    const Repair::Result r = Repair::RepairText(ToUtf8(text));
    if (!r.changed())
        return {text.toString(), {}, r.lost};
    return {FromUtf8(r.text), r.chain, r.lost};
}

std::vector<Variant> Variants(QStringView text, std::size_t count)
{
    std::vector<Variant> variants;
    for (Repair::Candidate& c : Repair::Candidates(ToUtf8(text), count))
        variants.push_back({c.chain.empty() ? text.toString() : FromUtf8(c.text), std::move(c.chain), c.lost});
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
    return !Repair::DecideChain(ToUtf8(judged)).empty();
}

} // namespace Glyphmill::AutoRepair
