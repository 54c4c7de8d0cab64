#pragma once
// Streams over byte vectors and the public keys of the committed OpenPGP
// fixtures in tests/data.

#include "pki/openpgp/BinaryInputStream.h"
#include "pki/openpgp/MemoryInputStream.h"
#include "pki/openpgp/PgpPackets.h"
#include "pki/testing/TestData.h"

#include <memory>
#include <string>
#include <vector>

namespace Brix::Testing
{

/// A binary stream over bytes that the holder keeps alive.
struct ByteStream
{
    explicit ByteStream(std::vector<uint8_t> bytes) : Bytes(std::move(bytes))
    {
        Memory.Attach(Bytes.data(), Bytes.size(), false);
        Binary.Attach(&Memory);
    }
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    std::vector<uint8_t> Bytes;
    Pki::MemoryInputStream Memory;
    Pki::BinaryInputStream Binary;
};

/// The primary public key packet at the start of an exported key file.
inline std::unique_ptr<Pki::PgpPublicKeyPacket> LoadPublicKey(const std::string& name)
{
    ByteStream stream(ReadTestData(name));
    auto packet = std::make_unique<Pki::PgpPublicKeyPacket>();
    Pki::PgpPacketHeader header;
    if (Pki::ReadPacketHeader(&header, &stream.Binary) != 0 ||
        Pki::ReadPublicKeyPacket(packet.get(), &stream.Binary, &header) != 0)
        return nullptr;
    return packet;
}

}  // namespace Brix::Testing
