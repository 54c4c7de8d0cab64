/*
 * Supplies the defaults of the crash-report service: the host name set by the build and the key
 * copied out of the installed scramble key table.
 */
#include "infrastructure/crashreport/CrashReportSettings.h"

#include <stdexcept>

namespace Products::Common::Brix::CrashReport
{

CrashScrambleKey CrashScrambleKeyFromTable(const ::Brix::Pki::CScrambleKeyTable& table)
{
    CrashScrambleKey key{};
    for (std::size_t n = 0; n < CrashScrambleKey::kTableSize; ++n)
    {
        key.table[n] = table.KeyAt(n);
    }
    key.k1 = table.KeyAt(CrashScrambleKey::kTableSize);
    key.k2 = table.KeyAt(CrashScrambleKey::kTableSize + 1);
    return key;
}

CrashScrambleKey DefaultCrashScrambleKey()
{
    const auto table = ::Brix::Pki::GetScrambleKeyTable();
    // The throw also surfaces from building a CrashReportServiceSettings or calling
    // PostMultipartForm without a key, as both default to this function.
    if (!table)
    {
        throw std::runtime_error("The scramble key table is not configured.");
    }
    return CrashScrambleKeyFromTable(*table);
}

std::string DefaultCrashReportHost()
{
    return BRIX_CRASH_REPORT_HOST;
}

}  // namespace Products::Common::Brix::CrashReport
