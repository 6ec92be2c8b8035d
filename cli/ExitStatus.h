// SPDX-License-Identifier: MIT
// glyphmill-recode's exit statuses, and what --help says of each. The
// manual pages list the same statuses (tests/cli/errors.sh holds them
// equal to --help).
#pragma once

#include <array>
#include <cstddef>

namespace Glyphmill::Cli {

enum Exit : int {
    Success = 0,
    BadInput = 1,     // an input could not be read or is not UTF-8; nothing written
    Usage = 2,        // the command line is wrong
    NoText = 3,       // the clipboard holds no text; left alone
    WriteFailed = 4,  // the output or the clipboard could not be read or written, or memory ran out
};

struct ExitStatusHelp {
    Exit status;
    const char* help;  // its lines after the first are indented to follow the number
};

// Source: the "Exit status:" list of --help, in order of status.
inline constexpr std::array<ExitStatusHelp, 5> ExitStatuses = {{
    {Success, "the text was written"},
    {BadInput, "an input could not be read or is not UTF-8; nothing was written"},
    {Usage, "the command line is wrong"},
    {NoText, "the clipboard holds no text; it was left alone"},
    {WriteFailed, "the output or the clipboard could not be read or written, or the\n"
                  "     memory ran out"},
}};

constexpr bool InOrderOfStatus()
{
    for (std::size_t i = 0; i < ExitStatuses.size(); ++i)
        if (ExitStatuses[i].status != static_cast<int>(i))
            return false;
    return true;
}
static_assert(InOrderOfStatus(), "every status from 0 on has its line, in order");

} // namespace Glyphmill::Cli
