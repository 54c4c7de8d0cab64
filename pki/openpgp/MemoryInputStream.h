#pragma once
// An input stream over a memory buffer, optionally owning it (freed with
// free()). A read at the end returns 0 with 0 bytes.

#include "pki/openpgp/InputStream.h"

namespace Brix::Pki
{

class MemoryInputStream : public IInputStream
{
public:
    MemoryInputStream() = default;
    MemoryInputStream(const MemoryInputStream&) = delete;
    MemoryInputStream& operator=(const MemoryInputStream&) = delete;
    ~MemoryInputStream() override;

    /// Takes the buffer (freeing an owned old one); 13 for a null buffer or size 0.
    int32_t Attach(const void* buffer, uint64_t size, bool owns);
    int32_t Close() override;
    int32_t GetRemaining(uint64_t* count) override;
    int32_t Read(void* buffer, uint64_t length, uint64_t* read) override;
    int32_t ReadDirect(DirectReadCallback callback, void* context, uint64_t length,
                       uint64_t* consumed) override;
    int32_t Seek(int64_t offset, int origin) override;
    int32_t Tell(uint64_t* position) override;

private:
    void FreeBuffer();

    bool m_owns = false;
    const uint8_t* m_buffer = nullptr;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
};

}  // namespace Brix::Pki
