// libFuzzer target: a signed file (a module file, a repository file) from
// arbitrary bytes, checked the way the module loader checks one (a root key
// that certifies the key block's signing key, the expected User ID) and the
// way the repository client does (a listed signing key), then only located.
// The keys are the committed fixtures' root and signer keys, read once from
// the tests' data folder beside this file. For a verified or merely located
// file the reported content range must lie inside the file.
#include "pki/openpgp/BinaryInputStream.h"
#include "pki/openpgp/MemoryInputStream.h"
#include "pki/openpgp/PgpSignedContent.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Brix::Pki;

namespace
{

constexpr char kSignerUserId[] = "Test Signer <signer@example.test>";

struct Key
{
    std::vector<uint8_t> bytes;
    PgpPublicKeyPacket packet;
};

std::unique_ptr<Key> g_root;
std::unique_ptr<Key> g_signer;

/// The primary key of an exported key file in the tests' data folder, which
/// lies one level above this file's folder.
std::unique_ptr<Key> LoadKey(const char* name)
{
    std::string path = __FILE__;
    path.erase(path.rfind("/fuzz/") + 1);
    path += std::string("data/") + name;
    std::ifstream in(path, std::ios::binary);
    auto key = std::make_unique<Key>();
    key->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    MemoryInputStream memory;
    BinaryInputStream stream(&memory);
    memory.Attach(key->bytes.data(), key->bytes.size(), false);
    PgpPacketHeader header;
    if (key->bytes.empty() || ReadPacketHeader(&header, &stream) != 0 ||
        ReadPublicKeyPacket(&key->packet, &stream, &header) != 0)
    {
        fprintf(stderr, "cannot read the key %s\n", path.c_str());
        abort();
    }
    return key;
}

void Verify(const uint8_t* data, size_t size, bool locateOnly, const PgpKeyList* roots,
            const PgpKeyList* signers, const PgpExpectedUserId* userId)
{
    MemoryInputStream memory;
    BinaryInputStream stream(&memory);
    memory.Attach(data, size, false);
    uint64_t offset = 0;
    uint64_t length = 0;
    int64_t signerIndex = 0;
    int64_t signerTime = 0;
    const int32_t result = VerifyPgpSignedContent(&stream, locateOnly, roots, signers, nullptr, userId,
                                                  nullptr, &offset, &length, &signerIndex, &signerTime);
    if ((result == 0 || result == 9) && (offset > size || length > size - offset))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_root = LoadKey("root.pub");
    g_signer = LoadKey("signer.pub");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PgpKeyMaterial* roots[1] = {&g_root->packet.Key};
    PgpKeyMaterial* signers[1] = {&g_signer->packet.Key};
    const PgpKeyList rootList{1, roots};
    const PgpKeyList signerList{1, signers};
    const PgpExpectedUserId userId{sizeof kSignerUserId - 1, reinterpret_cast<const uint8_t*>(kSignerUserId)};
    Verify(data, size, false, &rootList, nullptr, &userId);
    Verify(data, size, false, nullptr, &signerList, nullptr);
    Verify(data, size, true, &rootList, nullptr, nullptr);
    return 0;
}
