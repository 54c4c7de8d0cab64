/*
 * Serves a block of memory as a stream whose position runs from 0 to the size. Read is ReadDirect
 * with a copying callback, so the bounds are worked out in one place. Attach must succeed first:
 * until then, and again after Close, reading, seeking and position queries return
 * kStreamNotAttached.
 */
#include "pki/openpgp/MemoryInputStream.h"

#include <cstdlib>
#include <cstring>

namespace Brix::Pki
{

namespace
{

int32_t CopyOut(IInputStream*, void* context, const uint8_t* source, uint64_t offset, uint64_t length,
                uint64_t* consumed)
{
    // The context is the caller's buffer. A null one fails here, which makes ReadDirect leave the
    // position alone and report 0 bytes.
    auto* destination = static_cast<uint8_t*>(context);
    if (!destination)
        return kStreamInvalid;
    std::memcpy(destination + offset, source, length);
    *consumed = length;
    return 0;
}

}  // namespace

MemoryInputStream::~MemoryInputStream()
{
    FreeBuffer();
}

void MemoryInputStream::FreeBuffer()
{
    if (m_owns)
        std::free(const_cast<uint8_t*>(m_buffer));
    // Clearing both fields lets the destructor run after Close without a second free.
    m_buffer = nullptr;
    m_owns = false;
}

int32_t MemoryInputStream::Attach(const void* buffer, uint64_t size, bool owns)
{
    // The old buffer goes before the arguments are checked, so a refused Attach leaves the stream
    // detached.
    FreeBuffer();
    m_position = 0;
    m_size = 0;
    if (!buffer || size == 0)
        return kStreamInvalid;
    m_buffer = static_cast<const uint8_t*>(buffer);
    m_size = size;
    m_owns = owns;
    return kStreamOk;
}

int32_t MemoryInputStream::Close()
{
    FreeBuffer();
    m_position = 0;
    m_size = 0;
    return kStreamOk;
}

int32_t MemoryInputStream::GetRemaining(uint64_t* count)
{
    if (!m_buffer)
        return kStreamNotAttached;
    *count = m_size - m_position;
    return kStreamOk;
}

int32_t MemoryInputStream::Read(void* buffer, uint64_t length, uint64_t* read)
{
    return ReadDirect(CopyOut, buffer, length, read);
}

int32_t MemoryInputStream::ReadDirect(DirectReadCallback callback, void* context, uint64_t length,
                                      uint64_t* consumed)
{
    *consumed = 0;
    if (!m_buffer)
        return kStreamNotAttached;
    if (m_position >= m_size)
        return kStreamOk;
    const uint64_t remaining = m_size - m_position;
    // With size 10 and position 8, a request for 5 offers 2.
    const uint64_t offered = length < remaining ? length : remaining;
    uint64_t taken = 0;
    if (callback(this, context, m_buffer + m_position, 0, offered, &taken) == 0)
    {
        // Moves by what the callback took, which may be less than it was offered.
        m_position += taken;
        *consumed = taken;
    }
    return kStreamOk;
}

int32_t MemoryInputStream::Seek(int64_t offset, int origin)
{
    if (!m_buffer)
        return kStreamNotAttached;
    int64_t target;
    switch (origin)
    {
        case 0:
            target = offset;
            break;
        case 1:
            target = static_cast<int64_t>(m_position) + offset;
            break;
        case 2:
            target = static_cast<int64_t>(m_size) + offset;
            break;
        default:
            return kStreamInvalid;
    }
    // The end itself is a valid target: with size 10, offset 0 from origin 2 gives 10, while
    // offset 1 is refused.
    if (target < 0 || static_cast<uint64_t>(target) > m_size)
        return kStreamInvalid;
    m_position = static_cast<uint64_t>(target);
    return kStreamOk;
}

int32_t MemoryInputStream::Tell(uint64_t* position)
{
    if (!m_buffer)
        return kStreamNotAttached;
    *position = m_position;
    return kStreamOk;
}

}  // namespace Brix::Pki
