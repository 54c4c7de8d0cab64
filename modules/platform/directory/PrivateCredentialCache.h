#pragma once
// A Kerberos credential cache of one owner: a file in a directory of its own
// (mode 0700) below the temporary directory, removed with the object.

#include <string>

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

class CPrivateCredentialCache
{
public:
    /// Creates the directory; throws std::system_error when it cannot.
    CPrivateCredentialCache();
    ~CPrivateCredentialCache();
    CPrivateCredentialCache(const CPrivateCredentialCache&) = delete;
    CPrivateCredentialCache& operator=(const CPrivateCredentialCache&) = delete;

    /// "FILE:" and the cache file's path.
    std::string GetName() const { return "FILE:" + m_directory + "/krb5cc"; }

private:
    std::string m_directory;
};

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
