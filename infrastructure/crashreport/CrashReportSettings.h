#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Products::Common::Brix::CrashReport
{

/// The key of the crash-report scrambling: a table of 206 bytes indexed by
/// the content byte's number, and the two one-byte constants of the data
/// variant. The receiving service and any file kept scrambled on disk use
/// the same values.
struct CrashScrambleKey
{
    static constexpr std::size_t kTableSize = 206;
    std::array<std::uint8_t, kTableSize> table;
    std::uint8_t k1;
    std::uint8_t k2;
};

/// The key's default values.
const CrashScrambleKey& DefaultCrashScrambleKey();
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
