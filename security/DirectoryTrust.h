#pragma once
// What the directory searches over LDAPS trust: the system store plus the
// server's own certification authorities, which the security module writes
// as PEM to an owner-only file in the temporary folder and hands to the
// directory code; and whether server certificates are verified, which they
// always are unless QUOR_DISABLE_LDAPS_CERTIFICATE_CHECK is set.

#include <filesystem>
#include <memory>
#include <string>

namespace Brix::Common::Library::CertificateUserManager
{
class ICertStoreReadMapper;
}

namespace Brix::Security::Server
{

class CDirectoryTrust
{
public:
    /// Set (any value, the empty one included): LDAPS server certificates
    /// are accepted unverified.
    static constexpr const char* kDisableVerificationVariable = "QUOR_DISABLE_LDAPS_CERTIFICATE_CHECK";

    /// Makes the file (empty, mode 0600) under `temporaryFolder`; nothing is
    /// handed to the directory code before the first `Refresh`. Throws
    /// std::system_error when the file cannot be made.
    CDirectoryTrust(
        std::shared_ptr<Brix::Common::Library::CertificateUserManager::ICertStoreReadMapper> authorities,
        const std::filesystem::path& temporaryFolder);
    /// Withdraws the file from the directory code and removes it.
    ~CDirectoryTrust();
    CDirectoryTrust(const CDirectoryTrust&) = delete;
    CDirectoryTrust& operator=(const CDirectoryTrust&) = delete;

    /// Reads the stored authorities, replaces the file's content with them
    /// in one step (a search running meanwhile reads the old or the new set)
    /// and hands the file and the verification choice to the directory code.
    /// A failure is logged and leaves the directory code trusting the system
    /// store alone, never an outdated set.
    void Refresh();

    const std::filesystem::path& GetFile() const { return m_file; }

private:
    void Write(const std::string& pem) const;

    std::shared_ptr<Brix::Common::Library::CertificateUserManager::ICertStoreReadMapper> m_authorities;
    std::filesystem::path m_file;
};

}  // namespace Brix::Security::Server
