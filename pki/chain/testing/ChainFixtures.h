#pragma once
// The openssl-made chains and revocation lists of pki/chain/tests/data (see
// make-chains.sh there), and a temporary directory for system stores.
#include "pki/certificates/X509Certificate.h"
#include "pki/crypto/ByteArray.h"
#include "pki/stores/LinCertStoreImpl.h"

#include <memory>
#include <string>

namespace Brix::Testing
{

/// The path of a chain fixture.
std::string ChainDataPath(const std::string& name);
std::string ReadChainFile(const std::string& name);
/// The DER bytes of a PEM certificate fixture.
Pki::ByteArray LoadDer(const std::string& name);
Pki::CountedPtr<Pki::X509Certificate> LoadChainCertificate(const std::string& name);

/// A temporary directory removed with the object.
class TemporaryDirectory
{
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& Path() const { return m_path; }
    /// Copies a chain fixture into the directory under the name `as`.
    void Copy(const std::string& fixture, const std::string& as) const;

private:
    std::string m_path;
};

/// The system store over one directory used for certificates and CRLs.
std::unique_ptr<Pki::LinCertStoreImpl> MakeDirectoryStore(const std::string& path, int32_t interval = 5000,
                                                          int32_t duplicateCheck = 1);

}  // namespace Brix::Testing
