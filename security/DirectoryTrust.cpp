#include "security/DirectoryTrust.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <vector>

#include "modules/platform/directory/LdapSearchCommand.h"
#include "pki/usermanager/CertStoreReadMapper.h"
#include "security/CertificateInfo.h"
#include "security/SecurityLog.h"

namespace Brix::Security::Server
{

namespace
{

namespace Directory = Brix::Common::Library::ActiveDirectory::Platform::Unix;

/// The system error of `error` (an errno value) about `path`.
[[noreturn]] void ThrowSystemError(int error, const char* what, const std::string& path)
{
    throw std::system_error(error, std::generic_category(), what + path);
}

/// Makes a new owner-only file after `pattern` (ending in "XXXXXX", which
/// the unique name replaces) and returns its descriptor, open for writing.
int MakePrivateFile(std::string& pattern)
{
    // mkstemp makes the file with mode 0600 and never follows a link.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        ThrowSystemError(errno, "Cannot create ", pattern);
    return fd;
}

void WriteAll(int fd, const std::string& text, const std::string& path)
{
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0)
    {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            ThrowSystemError(errno, "Cannot write ", path);
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

CDirectoryTrust::CDirectoryTrust(
    std::shared_ptr<Brix::Common::Library::CertificateUserManager::ICertStoreReadMapper> authorities,
    const std::filesystem::path& temporaryFolder)
    : m_authorities(std::move(authorities))
{
    std::string pattern = (temporaryFolder / "brix-ldaps-authorities-XXXXXX").string();
    ::close(MakePrivateFile(pattern));
    m_file = pattern;
}

CDirectoryTrust::~CDirectoryTrust()
{
    Directory::SetLdapsSettings({});
    ::unlink(m_file.c_str());
}

void CDirectoryTrust::Write(const std::string& pem) const
{
    // Written beside the file and renamed over it, so a search that copies
    // the file meanwhile reads one whole set.
    std::string pattern = m_file.string() + ".XXXXXX";
    const int fd = MakePrivateFile(pattern);
    try
    {
        WriteAll(fd, pem, pattern);
    }
    catch (...)
    {
        ::close(fd);
        ::unlink(pattern.c_str());
        throw;
    }
    if (::close(fd) != 0)
    {
        const int error = errno;
        ::unlink(pattern.c_str());
        ThrowSystemError(error, "Cannot write ", pattern);
    }
    if (::rename(pattern.c_str(), m_file.c_str()) != 0)
    {
        const int error = errno;
        ::unlink(pattern.c_str());
        ThrowSystemError(error, "Cannot replace ", m_file.string());
    }
}

void CDirectoryTrust::Refresh()
{
    const bool verify = std::getenv(kDisableVerificationVariable) == nullptr;
    if (!verify)
    {
        SecurityLog()->warn("{} environment variable is set, LDAPS server certificates will not be verified.",
                            kDisableVerificationVariable);
    }
    try
    {
        std::vector<std::vector<std::uint8_t>> certificates;
        if (m_authorities)
            m_authorities->GetCertificates(certificates);
        std::string pem;
        for (const auto& der : certificates)
            pem += PemText(std::string(der.begin(), der.end()));
        Write(pem);
        Directory::SetLdapsSettings({m_file.string(), verify});
        SecurityLog()->info("Directory searches over LDAPS trust {} certification authorities of the server",
                            certificates.size());
    }
    catch (const std::exception& error)
    {
        // Trusting less is safe: a removed authority must not stay trusted.
        Directory::SetLdapsSettings({"", verify});
        SecurityLog()->error("Certification authorities could not be handed to directory searches: {}",
                             error.what());
    }
}

}  // namespace Brix::Security::Server
