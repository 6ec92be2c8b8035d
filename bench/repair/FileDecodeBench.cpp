// SPDX-License-Identifier: MIT
// Decoding a file saved in a Cyrillic code page to UTF-8, beside iconv(3)
// given the page, on the same bytes in the same run: the best of five runs
// of each, as MiB/s and as the ratio to iconv. Target: at least 0.9x.
//
// Usage: file_decode_bench [MiB]
#include "repair/FileEncodings.h"

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Iconv(iconv_t cd, const std::string& bytes)
{
    std::string out(bytes.size() * 2, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1))
        std::abort();
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    // Windows-1251 Russian text: letters, spaces and signs as a letter has them.
    const std::string line = "\xcf\xf0\xe8\xe2\xe5\xf2, \xea\xe0\xea \xe4\xe5\xeb\xe0? "
                             "\xc2\xf1\xf2\xf0\xe5\xf7\xe0\xe5\xec\xf1\xff \xe7\xe0\xe2\xf2\xf0\xe0 \xe2 10:30.\r\n";
    std::string bytes;
    while (bytes.size() < mib << 20)
        bytes += line;

    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1251");
    double iconvBest = 1e9;
    double oursBest = 1e9;
    std::string theirs;
    std::string ours;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        theirs = Iconv(cd, bytes);
        iconvBest = std::min(iconvBest, Seconds(start));
        start = Clock::now();
        ours = *Glyphmill::Repair::DecodeFile(bytes, Glyphmill::Repair::FileEncoding::Windows1251);
        oursBest = std::min(oursBest, Seconds(start));
    }
    iconv_close(cd);
    if (ours != theirs) {
        std::puts("the decoded text differs from iconv's");
        return 1;
    }
    const double size = static_cast<double>(bytes.size()) / (1 << 20);
    std::printf("%.0f MiB of Windows-1251 to UTF-8:\n", size);
    std::printf("  iconv(3):   %7.1f MiB/s\n", size / iconvBest);
    std::printf("  DecodeFile: %7.1f MiB/s (%.2fx iconv)\n", size / oursBest, iconvBest / oursBest);
    return 0;
}
