// SPDX-License-Identifier: MIT
#include "ui/AutoRepair.h"

#include <QStringList>

#include <algorithm>
#include <string>
#include <utility>

#include "boundary/Utf8Text.h"
#include "ui/Texts.h"

namespace Glyphmill::AutoRepair {
// Passes texts to the repair engine and turns its results into what the window lists and says. A
// repair comes from RepairText, which may treat parts of a text differently, or from Chosen, which
// builds the full text for an entry Variants returned; Status words both. AfterMode takes two
// verdicts of the kind LooksGarbled gives, one from before the mode ran and one from after. No
// state is kept between calls.
Repaired RepairText(std::string_view utf8)
{
    Repair::Result r = Repair::RepairText(utf8);
    Repaired repaired;
    repaired.lost = r.lost;
    // The loss count is already set here, but text stays empty, so a caller has to test chain
    // before using it.
    if (!r.changed())
        return repaired;
    repaired.text = std::move(r.text);
    repaired.chain = std::move(r.chain);
    repaired.parts = r.parts.size();
    // The default of 1 suits a text repaired as a whole; counting by part has to start from zero.
    repaired.repairedParts = 0;
    for (const Repair::Part& part : r.parts) {
        // With part chains A, none, A, B this ends at parts 4, repairedParts 3 and chains {A, B},
        // which Status words as 3 of 4.
        if (part.chain.empty())
            continue;
        ++repaired.repairedParts;
        if (std::find(repaired.chains.begin(), repaired.chains.end(), part.chain) == repaired.chains.end())
            repaired.chains.push_back(part.chain);
    }
    return repaired;
}

std::vector<Variant> Variants(std::string_view utf8, std::size_t count)
{
    std::vector<Variant> variants;
    for (Repair::Candidate& c : Repair::Candidates(utf8, count, VariantPreviewBytes))
        variants.push_back({std::move(c)});
    return variants;
}

Repaired Chosen(std::string_view utf8, const Variant& variant)
{
    Repaired chosen;
    chosen.chain = variant.chain();
    chosen.lost = variant.candidate.lost;
    // Only chain, lost and text are filled: parts and repairedParts both stay 1, so Status picks
    // the wording without part counts.
    if (!chosen.chain.empty())
        chosen.text = Repair::CandidateText(utf8, variant.candidate);
    return chosen;
}

QString Status(const Repaired& repaired)
{
    if (repaired.chain.empty())
        return QString::fromUtf8(Texts::StatusLeftAsIs);
    QStringList chains;
    // A result from Chosen has no list of chains, so its single chain stands in for one.
    for (const Repair::Chain& chain : repaired.chains.empty() ? std::vector<Repair::Chain>{repaired.chain} : repaired.chains)
        chains << QString::fromStdString(Repair::DescribeChainRu(chain));
    const QString described = chains.join(QString::fromUtf8(Texts::StatusChainSeparator));
    QString status = repaired.repairedParts < repaired.parts
                         ? QString::fromUtf8(Texts::StatusRepairedParts)
                               .arg(described)
                               .arg(repaired.repairedParts)
                               .arg(repaired.parts)
                         : QString::fromUtf8(Texts::StatusRepaired).arg(described);
    if (repaired.lost > 0)
        status += QString::fromUtf8(Texts::StatusLost).arg(repaired.lost);
    return status;
}

QString ChainCaption(const Repair::Chain& chain)
{
    if (chain.empty())
        return QString::fromUtf8(Texts::VariantLeaveAsIs);
    return QString::fromStdString(Repair::DescribeChainRu(chain));
}

ModeStatus AfterMode(ModeCommand command, bool lookedGarbled, bool looksGarbled)
{
    if (!looksGarbled)
        return {};
    const bool returned = command == ModeCommand::TakeRecodeReturn;
    // The text looked right before, so the mode itself garbled it. Only the message for a result
    // not put on the clipboard expires with the next edit.
    if (!lookedGarbled)
        return {QString::fromUtf8(returned ? Texts::StatusLooksGarbledReturned : Texts::StatusLooksGarbled), !returned};
    return {QString::fromUtf8(command == ModeCommand::TakeAndRecode ? Texts::StatusStillGarbled
                                                                   : Texts::StatusStillGarbledUndo)};
}

bool LooksGarbled(QStringView text)
{
    QStringView judged = text.left(JudgedCharacters);
    // Never judge half of a surrogate pair.
    if (!judged.isEmpty() && judged.back().isHighSurrogate())
        judged.chop(1);
    // Kept in a variable because the view passed below only points into these bytes.
    const QByteArray utf8 = EncodeUtf8(judged);
    return Repair::LooksGarbled(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace Glyphmill::AutoRepair
