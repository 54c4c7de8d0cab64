#pragma once
// The binary adaptor over another input stream: repeated reads until the
// asked length, fixed-size reads and big-endian conversion.

#include "pki/openpgp/InputStream.h"

namespace Brix::Pki
{

class BinaryInputStream : public IBinaryInputStream
{
public:
    BinaryInputStream() = default;
    explicit BinaryInputStream(IInputStream* inner) : m_inner(inner) {}

    int32_t Attach(IInputStream* inner) override;
    int32_t Close() override;
    int32_t GetRemaining(uint64_t* count) override;
    /// Reads until `length` bytes or an inner read of 0 bytes; end of data
    /// after some bytes counts as success.
    int32_t Read(void* buffer, uint64_t length, uint64_t* read) override;
    int32_t ReadDirect(DirectReadCallback callback, void* context, uint64_t length,
                       uint64_t* consumed) override;
    int32_t Seek(int64_t offset, int origin) override;
    int32_t Tell(uint64_t* position) override;

    /// The fixed-size reads give 15 when fewer bytes come.
    int32_t ReadBool(bool* value) override;
    int32_t ReadU8(uint8_t* value) override;
    int32_t ReadU16BE(uint16_t* value) override;
    int32_t ReadU16(uint16_t* value) override;
    int32_t ReadU32BE(uint32_t* value) override;
    int32_t ReadU32(uint32_t* value) override;
    int32_t ReadU64BE(uint64_t* value) override;
    int32_t ReadU64(uint64_t* value) override;

private:
    int32_t ReadExactly(void* buffer, uint64_t length);

    IInputStream* m_inner = nullptr;
};

}  // namespace Brix::Pki
