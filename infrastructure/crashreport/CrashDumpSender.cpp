/*
 * Packs one crash dump into a query and sends it. SendCrashDump settles the crash time, collects
 * the attributes, compresses the dump into a temporary file, hashes the original and hands the
 * result to MaskarelQuery and RunQueryExchange. A dump that cannot be opened for compression, or
 * is too big, ends the sending with an exception. ReadMinidumpHeader is more lenient: an
 * unreadable file gives a zeroed header, which makes SendCrashDump turn to the file's modification
 * time.
 */
#include "infrastructure/crashreport/CrashDumpSender.h"

#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "infrastructure/crashreport/MaskarelQuery.h"
#include "infrastructure/installconfig/InstallConfiguration.h"
#include "infrastructure/platform/MachineIdentifier.h"

namespace Products::Common::Brix::CrashReport
{

namespace
{

// Checked here as well, because SendCrashDump can be called without the size check of
// SendPendingCrashDumps.
constexpr std::uintmax_t kLargestDump = 10485760;

// File times count on the file clock, whose epoch may differ from that of the system clock, so
// they are converted before to_time_t.
std::time_t ModificationTime(const std::string& path)
{
    const auto written = std::filesystem::last_write_time(path);
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::system_clock::to_time_t(system);
}

std::string MachineIdentifier()
{
    char text[128] = {};
    MachineIdentifierText(text, sizeof(text), 0, nullptr, nullptr);
    return text;
}

// Removes the temporary file on every way out; a removal error is ignored.
struct TemporaryFile
{
    std::string path;
    ~TemporaryFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

}  // namespace

CCrashDumpSender::CCrashDumpSender(const InstallConfiguration::IInstallConfiguration& installConfiguration,
                                   const CrashDumpTransportSettings& transport, const std::string& modules)
    : m_installConfiguration(installConfiguration), m_transport(transport), m_modules(modules)
{
}

void CCrashDumpSender::SendCrashDump(const std::string& path)
{
    SendCrashDump(ReadMinidumpHeader(path), path);
}

void CCrashDumpSender::SendCrashDump(const std::shared_ptr<MDMPHeaderType>& header, const std::string& path)
{
    // A null header is accepted and treated like a zero time stamp.
    const std::time_t crashTime = header && header->TimeDateStamp != 0
                                      ? static_cast<std::time_t>(header->TimeDateStamp)
                                      : ModificationTime(path);

    std::vector<CrashReportAttribute> properties = {
        {802837, FormatHex32(4)},
        {802825, FormatHex32(GetKernelVersionNumber())},
        {802842, FormatHex32(1033)},
        {557081, m_installConfiguration.GetProductVersion()},
        {557126, MachineIdentifier()},
        {557108, "brix"},
        {557125, m_installConfiguration.GetProductName()},
        {561153, std::filesystem::path(path).filename().string()},
        {532494, "0x02"},
        {540720, "0x0000000E"},
        {540680, "0x00000000"},
    };
    // Without module text the attribute is left out rather than sent empty.
    if (!m_modules.empty())
    {
        properties.emplace_back(557105, m_modules);
    }

    // Declared before the query, so the file outlives both the query and the exchange. The
    // exceptions CompressCrashDump throws itself come before it creates the file, so they leave
    // nothing to remove.
    TemporaryFile compressed{CompressCrashDump(*this, path)};
    const std::uintmax_t size = std::filesystem::file_size(compressed.path);
    char sizeText[32];
    std::snprintf(sizeText, sizeof(sizeText), "0x%016llX", static_cast<unsigned long long>(size));
    properties.emplace_back(569402, sizeText);

    // The digest covers the original dump, while the size above is that of the compressed copy;
    // 4096 bytes there give 0x0000000000001000.
    const std::string digest = ComputeFileHashSHA1(path);
    MaskarelQuery query;
    MaskarelQuery::Build(query, crashTime, properties, compressed.path, digest);
    RunQueryExchange(query, m_transport);
}

std::shared_ptr<CCrashDumpSender::MDMPHeaderType> CCrashDumpSender::ReadMinidumpHeader(
    const std::string& path)
{
    auto header = std::make_shared<MDMPHeaderType>();
    std::memset(header.get(), 0, sizeof(MDMPHeaderType));
    // Zeroed, so fields that a short or missing file does not fill come out as 0 and the caller
    // still gets a usable pointer.
    unsigned char bytes[sizeof(MDMPHeaderType)] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    // Joining single bytes makes the result independent of the host byte order and of padding in
    // MDMPHeaderType: 4D 44 4D 50 gives 0x504D444D.
    const auto read32 = [&bytes](std::size_t at)
    {
        return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    header->Signature = read32(0);
    header->Version = read32(4);
    header->NumberOfStreams = read32(8);
    header->StreamDirectoryRva = read32(12);
    header->CheckSum = read32(16);
    header->TimeDateStamp = read32(20);
    header->Flags = static_cast<std::uint64_t>(read32(24)) | static_cast<std::uint64_t>(read32(28)) << 32;
    return header;
}

std::string CCrashDumpSender::CompressCrashDump(const CCrashDumpSender& sender, const std::string& path)
{
    std::random_device random;
    std::string name = "crashdump.";
    // Sixteen random hex digits make it unlikely that two sendings at the same time pick the same
    // file.
    for (int i = 0; i < 16; ++i)
    {
        name += "0123456789abcdef"[random() % 16];
    }
    // The parts are joined without a separator, so GetTempDirectory has to return a path that ends
    // in a slash.
    const std::string target = sender.m_installConfiguration.GetTempDirectory() + name;

    // Opened at its end, so that tellg gives the size; a failed open leaves -1. The seekg below
    // must go back to the start before the read.
    std::ifstream dump(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = dump ? static_cast<std::streamoff>(dump.tellg()) : -1;
    if (size < 0)
    {
        throw std::runtime_error("CrashDumpSender: Failed to open file");
    }
    if (static_cast<std::uintmax_t>(size) > kLargestDump)
    {
        throw std::runtime_error("CrashDumpSender: File is too big to be compressed");
    }
    dump.seekg(0);
    std::vector<unsigned char> input(static_cast<std::size_t>(size));
    dump.read(reinterpret_cast<char*>(input.data()), size);
    std::vector<unsigned char> output(input.size() + 256);
    // Goes in as the capacity of the buffer; the value it holds after the call is the number of
    // bytes written to the target.
    std::size_t length = output.size();
    if (GzipBuffer(output.data(), &length, input.data(), input.size()) != 0)
    {
        throw std::runtime_error("CrashDumpSender: Failed to compress file");
    }
    std::ofstream(target, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(length));
    return target;
}

std::uint32_t CCrashDumpSender::GetKernelVersionNumber()
{
    utsname name = {};
    if (uname(&name) != 0)
    {
        throw std::runtime_error("CCrashDumpSender: Failed to get operating system version");
    }
    return ParseKernelRelease(name.release);
}

// Packs major into bits 0 to 7, minor into 8 to 15 and patch into 16 to 31: "5.15.92-generic"
// gives 0x005C0F05. Two numbers are enough: "6.1-rc3" leaves patch at 0 and gives 0x00000106. The
// masks keep an oversized part from spilling into its neighbour.
std::uint32_t CCrashDumpSender::ParseKernelRelease(const char* release)
{
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    if (std::sscanf(release, "%u.%u.%u", &major, &minor, &patch) < 2)
    {
        throw std::runtime_error("CCrashDumpSender: Failed to extract operating system version");
    }
    return (major & 0xFF) | (minor & 0xFF) << 8 | (patch & 0xFFFF) << 16;
}

// Pads to eight digits: 1033 gives 0x00000409. The ten characters and the terminator fit the
// buffer for any value.
std::string CCrashDumpSender::FormatHex32(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

}  // namespace Products::Common::Brix::CrashReport
