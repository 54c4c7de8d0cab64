#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pki/crypto/ScrambleKeyTable.h"

namespace Products::Common::Brix::CrashReport
{

/// The key of the crash-report scrambling: a table of 206 bytes indexed by
/// the content byte's number, and the two one-byte constants of the data
/// variant. The receiving service and any file kept scrambled on disk use
/// the same values; they come from the project's one scramble key table.
struct CrashScrambleKey
{
    static constexpr std::size_t kTableSize = 206;
    std::array<std::uint8_t, kTableSize> table;
    std::uint8_t k1;
    std::uint8_t k2;
};

/// The key made from a scramble key table: byte n of the table is the
/// table's key at position n, K1 and K2 are its keys at 206 and 207.
CrashScrambleKey CrashScrambleKeyFromTable(const ::Brix::Pki::CScrambleKeyTable& table);
/// The key of the installed scramble key table; throws std::runtime_error
/// when the installation names none.
CrashScrambleKey DefaultCrashScrambleKey();
/// The service's host name that the build was configured with.
std::string DefaultCrashReportHost();

/// The crash-report service: its host, the ports of HTTPS and plain HTTP,
/// and the scramble key. The request path is fixed ("/query/mksquery.php").
struct CrashReportServiceSettings
{
    std::string host = DefaultCrashReportHost();
    std::uint16_t httpsPort = 443;
    std::uint16_t httpPort = 80;
    CrashScrambleKey scrambleKey = DefaultCrashScrambleKey();
};

}  // namespace Products::Common::Brix::CrashReport
