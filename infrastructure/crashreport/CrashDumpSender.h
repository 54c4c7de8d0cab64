#pragma once
// Turns one crash dump into a crash report and sends it: reads the dump's
// header, gathers the report's properties, compresses the dump into a
// temporary file and runs the exchange with the crash-report service.

#include <cstdint>
#include <memory>
#include <string>

#include "infrastructure/crashreport/MaskarelQuery.h"

namespace Products::Common::Brix::InstallConfiguration
{
class IInstallConfiguration;
}

namespace Products::Common::Brix::CrashReport
{

/// How the reports reach the service: the HTTP proxy (empty host: none),
/// HTTPS or plain HTTP, and the service itself.
using CrashDumpTransportSettings = CrashUploadSettings;

class ICrashDumpSender
{
public:
    /// The mini-dump file header: the first 32 bytes, little-endian.
    struct MDMPHeaderType
    {
        std::uint32_t Signature;
        std::uint32_t Version;
        std::uint32_t NumberOfStreams;
        std::uint32_t StreamDirectoryRva;
        std::uint32_t CheckSum;
        std::uint32_t TimeDateStamp;
        std::uint64_t Flags;
    };
    static_assert(sizeof(MDMPHeaderType) == 32);
    static constexpr std::uint32_t kMinidumpSignature = 0x504D444D;

    virtual ~ICrashDumpSender() = default;
    /// Reads the header, then sends as below.
    virtual void SendCrashDump(const std::string& path) = 0;
    /// Builds and sends one report; every failure is an exception. The dump
    /// itself is never touched; the temporary file is always removed.
    virtual void SendCrashDump(const std::shared_ptr<MDMPHeaderType>& header, const std::string& path) = 0;
};

class CCrashDumpSender : public ICrashDumpSender
{
public:
    using MDMPHeaderType = ICrashDumpSender::MDMPHeaderType;

    /// The install configuration must outlive the sender.
    CCrashDumpSender(const InstallConfiguration::IInstallConfiguration& installConfiguration,
                     const CrashDumpTransportSettings& transport, const std::string& modules);

    void SendCrashDump(const std::string& path) override;
    void SendCrashDump(const std::shared_ptr<MDMPHeaderType>& header, const std::string& path) override;

    /// The header read from the start of the file; bytes that cannot be read
    /// stay zero. Never null.
    static std::shared_ptr<MDMPHeaderType> ReadMinidumpHeader(const std::string& path);
    /// The path of a new temporary file holding the gzip-compressed dump.
    static std::string CompressCrashDump(const CCrashDumpSender& sender, const std::string& path);
    /// The running kernel's release packed as first | second << 8 | third << 16.
    static std::uint32_t GetKernelVersionNumber();
    /// The release text packed as GetKernelVersionNumber does.
    static std::uint32_t ParseKernelRelease(const char* release);
    /// "0x" and eight upper-case hexadecimal digits.
    static std::string FormatHex32(std::uint32_t value);

private:
    const InstallConfiguration::IInstallConfiguration& m_installConfiguration;
    CrashDumpTransportSettings m_transport;
    std::string m_modules;
};

}  // namespace Products::Common::Brix::CrashReport
