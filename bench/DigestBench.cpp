// Digest throughput of the certificate library's own SHA-1, SHA-256, SHA-512
// and SHA3-256 hash objects against OpenSSL's EVP digests in the same run, over
// 64-byte and 64 KiB messages, and the DER decoder over a certificate-sized
// tree (whole and lazily). Bytes per second are reported by each run.
#include "pki/crypto/Asn1.h"
#include "pki/crypto/HashFactory.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace
{

using namespace Brix::Pki;

struct Algorithm
{
    int32_t id;
    const EVP_MD* (*openssl)();
};

constexpr Algorithm kAlgorithms[] = {{3, &EVP_sha1}, {5, &EVP_sha256}, {7, &EVP_sha512}, {10, &EVP_sha3_256}};

std::vector<uint8_t> Message(size_t size)
{
    std::vector<uint8_t> message(size);
    for (size_t i = 0; i < size; ++i)
        message[i] = static_cast<uint8_t>(i * 31 + 7);
    return message;
}

// Arguments: index into kAlgorithms, message size.
void BM_LibraryDigest(benchmark::State& state)
{
    const Algorithm& algorithm = kAlgorithms[state.range(0)];
    const std::vector<uint8_t> message = Message(static_cast<size_t>(state.range(1)));
    CountedPtr<IHashAlgorithm> hash = CreateHashAlgorithm(algorithm.id);
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeHash(hash.Get(), message.data(), 0, message.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
}

void BM_OpenSslDigest(benchmark::State& state)
{
    const Algorithm& algorithm = kAlgorithms[state.range(0)];
    const std::vector<uint8_t> message = Message(static_cast<size_t>(state.range(1)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    for (auto _ : state)
    {
        EVP_Digest(message.data(), message.size(), digest, &size, algorithm.openssl(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
}

void DigestArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t algorithm = 0; algorithm < 4; ++algorithm)
        for (int64_t size : {64, 64 * 1024})
            benchmark->Args({algorithm, size});
}

BENCHMARK(BM_LibraryDigest)->Apply(DigestArguments);
BENCHMARK(BM_OpenSslDigest)->Apply(DigestArguments);

// A SEQUENCE of 40 SEQUENCEs of an OID, an INTEGER and a 16-byte OCTET STRING,
// about the size and shape of a certificate's extensions.
ByteArray Tree()
{
    ASN1 root(0x30);
    for (int i = 0; i < 40; ++i)
    {
        ByteArray oid, integer, octets;
        const uint8_t oidContent[] = {0x55, 0x1d, static_cast<uint8_t>(i)};
        const uint8_t integerContent[] = {0x01, static_cast<uint8_t>(i)};
        const std::vector<uint8_t> octetContent(16, static_cast<uint8_t>(i));
        oid.Assign(sizeof oidContent, oidContent);
        integer.Assign(sizeof integerContent, integerContent);
        octets.Assign(static_cast<int64_t>(octetContent.size()), octetContent.data());
        ASN1 entry(0x30);
        entry.AddChild(ASN1(0x06, oid));
        entry.AddChild(ASN1(0x02, integer));
        entry.AddChild(ASN1(0x04, octets));
        root.AddChild(entry);
    }
    return root.GetEncoded();
}

// Argument: 1 decodes the whole tree at once, 0 only the outermost level.
void BM_DerParse(benchmark::State& state)
{
    const ByteArray input = Tree();
    for (auto _ : state)
        benchmark::DoNotOptimize(ASN1::Create(input, state.range(0) != 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.Length());
}

BENCHMARK(BM_DerParse)->Arg(0)->Arg(1);

}  // namespace
