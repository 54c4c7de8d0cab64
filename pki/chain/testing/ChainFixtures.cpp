/*
 * Turns fixture names into the objects the chain tests need and manages a throwaway directory for
 * system stores. Loading runs in steps that build on each other: a path, the file's text, DER
 * bytes decoded from the PEM text, then a parsed certificate.
 */
#include "pki/chain/testing/ChainFixtures.h"

#include "pki/certificates/PemDecode.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Brix::Testing
{

std::string ChainDataPath(const std::string& name)
{
    return std::string(BRIX_PKI_CHAIN_DATA) + "/" + name;
}

std::string ReadChainFile(const std::string& name)
{
    // Binary mode keeps line endings as stored. A file that does not open gives an empty string,
    // not an exception.
    std::ifstream in(ChainDataPath(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Pki::ByteArray LoadDer(const std::string& name)
{
    const std::string text = ReadChainFile(name);
    Pki::ByteArray pem;
    pem.Assign(static_cast<int64_t>(text.size()), text.data());
    Pki::ByteArray der;
    Pki::PemDecode("CERTIFICATE", pem, der);
    return der;
}

Pki::CountedPtr<Pki::X509Certificate> LoadChainCertificate(const std::string& name)
{
    return Pki::X509Certificate::Create(LoadDer(name));
}

TemporaryDirectory::TemporaryDirectory()
{
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/brix-chain-XXXXXX";
    if (mkdtemp(pattern))
        m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

void TemporaryDirectory::Copy(const std::string& fixture, const std::string& as) const
{
    // Throws when the target already exists, so a name can be used once per directory.
    std::filesystem::copy_file(ChainDataPath(fixture), m_path + "/" + as);
}

std::unique_ptr<Pki::LinCertStoreImpl> MakeDirectoryStore(const std::string& path, int32_t interval,
                                                          int32_t duplicateCheck)
{
    const char* directories[] = {path.c_str()};
    return std::make_unique<Pki::LinCertStoreImpl>(directories, 1, directories, 1, interval, duplicateCheck);
}

}  // namespace Brix::Testing
