/*
 * Joins the short reads of an inner stream into the length asked for and turns raw bytes into
 * integers. The fixed-size reads go through ReadExactly to Read, which loops over the inner
 * stream; ReadDirect loops likewise but hands the bytes to a callback. Nothing is buffered here,
 * so the position is that of the inner stream, and without one every operation but Attach gives
 * kStreamNoInner.
 */
#include "pki/openpgp/BinaryInputStream.h"

#include <cstring>

namespace Brix::Pki
{

namespace
{

/// The caller's callback and the bytes already passed in this ReadDirect.
struct DirectForward
{
    DirectReadCallback Callback;
    void* Context;
    uint64_t Passed;
    // Kept so that ReadDirect can stop on a non-zero result even if the inner stream reports
    // success.
    int32_t CallbackResult;
    IInputStream* Outer;
};

// Makes offsets run on across several inner calls: after 100 bytes passed, offset 0 of the next
// call reaches the caller's callback as 100. The callback also sees the adaptor as its stream, not
// the inner one.
int32_t ForwardDirect(IInputStream*, void* context, const uint8_t* source, uint64_t offset, uint64_t length,
                      uint64_t* consumed)
{
    auto* forward = static_cast<DirectForward*>(context);
    forward->CallbackResult = forward->Callback(forward->Outer, forward->Context, source,
                                                forward->Passed + offset, length, consumed);
    return forward->CallbackResult;
}

// Independent of the host's byte order: 12 34 (hex) gives 0x12, then 0x1234.
template <class T>
T FromBigEndian(const uint8_t* bytes)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

}  // namespace

int32_t BinaryInputStream::Attach(IInputStream* inner)
{
    // The previous stream is not closed; passing null detaches it.
    m_inner = inner;
    return kStreamOk;
}

int32_t BinaryInputStream::Close()
{
    return m_inner ? m_inner->Close() : kStreamNoInner;
}

int32_t BinaryInputStream::GetRemaining(uint64_t* count)
{
    return m_inner ? m_inner->GetRemaining(count) : kStreamNoInner;
}

int32_t BinaryInputStream::Seek(int64_t offset, int origin)
{
    return m_inner ? m_inner->Seek(offset, origin) : kStreamNoInner;
}

int32_t BinaryInputStream::Tell(uint64_t* position)
{
    return m_inner ? m_inner->Tell(position) : kStreamNoInner;
}

int32_t BinaryInputStream::Read(void* buffer, uint64_t length, uint64_t* read)
{
    *read = 0;
    if (!m_inner)
        return kStreamNoInner;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (*read < length)
    {
        uint64_t count = 0;
        const int32_t result = m_inner->Read(bytes + *read, length - *read, &count);
        *read += count;
        // The end is held back while there are bytes to report; a later call that gets none
        // returns it.
        if (result == kStreamEnd && *read > 0)
            return kStreamOk;
        if (result != kStreamOk)
            return result;
        // A successful read of nothing would otherwise repeat forever.
        if (count == 0)
            break;
    }
    return kStreamOk;
}

int32_t BinaryInputStream::ReadDirect(DirectReadCallback callback, void* context, uint64_t length,
                                      uint64_t* consumed)
{
    *consumed = 0;
    if (!m_inner)
        return kStreamNoInner;
    DirectForward forward{callback, context, 0, 0, this};
    while (forward.Passed < length)
    {
        uint64_t count = 0;
        const int32_t result = m_inner->ReadDirect(ForwardDirect, &forward, length - forward.Passed, &count);
        forward.Passed += count;
        *consumed = forward.Passed;
        if (result == kStreamEnd)
            return forward.Passed > 0 ? kStreamOk : kStreamEnd;
        if (result != kStreamOk)
            return result;
        if (count == 0 || forward.CallbackResult != 0)
            break;
    }
    return kStreamOk;
}

int32_t BinaryInputStream::ReadExactly(void* buffer, uint64_t length)
{
    uint64_t read = 0;
    const int32_t result = Read(buffer, length, &read);
    if (result != kStreamOk)
        return result;
    // Data that ends before the first byte has already returned kStreamEnd above, so this marks a
    // value cut off midway.
    return read == length ? kStreamOk : kStreamShortRead;
}

int32_t BinaryInputStream::ReadBool(bool* value)
{
    uint8_t byte = 0;
    const int32_t result = ReadU8(&byte);
    if (result == kStreamOk)
        *value = byte != 0;
    return result;
}

int32_t BinaryInputStream::ReadU8(uint8_t* value)
{
    return ReadExactly(value, 1);
}

// Takes the bytes in the host's order, straight into the result, so a short read may leave it
// partly overwritten.
int32_t BinaryInputStream::ReadU16(uint16_t* value)
{
    return ReadExactly(value, 2);
}

int32_t BinaryInputStream::ReadU32(uint32_t* value)
{
    return ReadExactly(value, 4);
}

int32_t BinaryInputStream::ReadU64(uint64_t* value)
{
    return ReadExactly(value, 8);
}

int32_t BinaryInputStream::ReadU16BE(uint16_t* value)
{
    // Read into a local array first, so the result changes only on success.
    uint8_t bytes[2];
    const int32_t result = ReadExactly(bytes, 2);
    if (result == kStreamOk)
        *value = FromBigEndian<uint16_t>(bytes);
    return result;
}

int32_t BinaryInputStream::ReadU32BE(uint32_t* value)
{
    uint8_t bytes[4];
    const int32_t result = ReadExactly(bytes, 4);
    if (result == kStreamOk)
        *value = FromBigEndian<uint32_t>(bytes);
    return result;
}

int32_t BinaryInputStream::ReadU64BE(uint64_t* value)
{
    uint8_t bytes[8];
    const int32_t result = ReadExactly(bytes, 8);
    if (result == kStreamOk)
        *value = FromBigEndian<uint64_t>(bytes);
    return result;
}

}  // namespace Brix::Pki
