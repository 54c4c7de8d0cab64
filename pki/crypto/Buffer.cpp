/*
 * Content is a run of m_length bytes at m_data, inside a block that starts at m_storage and holds
 * m_capacity bytes. An append goes through Reserve, which makes room and may move the block, then
 * a copy, then Commit, which counts the new bytes; the text and record forms are built on Append.
 * Pointers into the buffer can therefore go stale at the next growth or Compact. Compact, Detach
 * and MoveFrom change or hand over the block and keep pointers, capacity and length in step.
 */
#include "pki/crypto/Buffer.h"

#include "infrastructure/platform/Strings.h"

#include <cstdlib>
#include <cstring>

namespace Brix::Pki
{

namespace
{
constexpr uint64_t kGrowthStep = 4096;
}

CBuffer::~CBuffer()
{
    // Inside a destructor a virtual call would reach CBuffer's own Free and not an override, so a
    // block returned by an overridden Realloc must be one that free accepts.
    if (m_storage)
        std::free(m_storage);
}

void* CBuffer::Realloc(void* block, size_t size) noexcept
{
    // A null block makes realloc allocate afresh, which is how Reserve obtains the first block.
    return std::realloc(block, size);
}

void* CBuffer::Alloc(size_t size) noexcept
{
    return std::malloc(size);
}

void CBuffer::Free(void* block) noexcept
{
    std::free(block);
}

void CBuffer::MoveContentToStart() noexcept
{
    if (m_data != m_storage)
    {
        if (m_length > 0)
            std::memmove(m_storage, m_data, m_length);
        m_data = m_storage;
    }
}

void CBuffer::ReleaseStorage() noexcept
{
    Free(m_storage);
    m_storage = nullptr;
    m_data = nullptr;
    m_capacity = 0;
}

uint8_t* CBuffer::Reserve(uint64_t count) noexcept
{
    MoveContentToStart();
    const uint64_t need = m_length + count;
    // The sum is smaller than an operand only when it wrapped around 64 bits.
    if (need < m_length)
        return nullptr;
    if (m_capacity >= need)
        return m_storage + m_length;
    // With capacity 4096, a need of 5000 gives 6144, rounded up to 8192; a need of 9000 replaces
    // the 6144 and rounds up to 12288.
    uint64_t capacity = m_capacity + m_capacity / 2;
    if (capacity < need)
        capacity = need;
    const uint64_t rounded = (capacity + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    // Close to the top of the 64-bit range the rounding wraps to a smaller number; the exact need
    // is requested instead.
    capacity = rounded < capacity ? need : rounded;
    auto* block = static_cast<uint8_t*>(Realloc(m_storage, capacity));
    // A failed realloc keeps the old block valid, and no field has changed yet, so the content
    // survives.
    if (!block)
        return nullptr;
    m_storage = m_data = block;
    m_capacity = capacity;
    return block + m_length;
}

uint8_t* CBuffer::GetWritePointer(uint64_t count) noexcept
{
    if (count == 0)
        return m_data;
    return Reserve(count);
}

bool CBuffer::Commit(uint64_t count) noexcept
{
    const uint64_t used = static_cast<uint64_t>(m_data - m_storage) + m_length;
    if (count > m_capacity - used)
        return false;
    m_length += count;
    return true;
}

uint64_t CBuffer::Append(const void* source, uint64_t count) noexcept
{
    if (count == 0)
        return m_length;
    // The source must lie outside this buffer, since Reserve can move the block before the copy.
    uint8_t* target = Reserve(count);
    if (!target)
        return kFailed;
    std::memcpy(target, source, count);
    const uint64_t before = m_length;
    if (!Commit(count))
        return kFailed;
    return before;
}

void CBuffer::DropTerminator() noexcept
{
    if (m_length > 0 && m_data[m_length - 1] == 0)
        --m_length;
}

uint64_t CBuffer::AppendString(const char* text) noexcept
{
    if (!text)
        return kFailed;
    // With "ab" and its terminator stored (length 3), appending "cd" cuts the length to 2, returns
    // offset 2 and ends at length 5, one joined string.
    DropTerminator();
    return Append(text, std::strlen(text) + 1);
}

uint64_t CBuffer::AppendText(const char* text, uint64_t count) noexcept
{
    DropTerminator();
    if (count == 0)
        return m_length;
    if (!text)
        return kFailed;
    if (text[count - 1] == 0)
        return Append(text, count);
    const uint64_t at = Append(text, count);
    if (at == kFailed)
        return kFailed;
    const char terminator = 0;
    if (Append(&terminator, 1) == kFailed)
    {
        // Takes the text just copied back out of the length, so a failed call does not leave it
        // counted.
        m_length = at;
        return kFailed;
    }
    return at;
}

bool CBuffer::AppendRecord(int32_t tag, const void* data, int32_t size) noexcept
{
    if (size < 0 || (size > 0 && !data))
        return false;
    int32_t header[2] = {tag, size};
    if (Append(header, sizeof header) == kFailed)
        return false;
    return Append(data, static_cast<uint64_t>(size)) != kFailed;
}

bool CBuffer::AppendRecordUInt32(int32_t tag, uint32_t value) noexcept
{
    return AppendRecord(tag, &value, sizeof value);
}

bool CBuffer::AppendRecordWideString(int32_t tag, const char16_t* text) noexcept
{
    if (!text)
        return false;
    const size_t units = Utf16Length(text);
    // Keeps 2 * units + 2 within int32_t. The text "ab" gives a size of 6, and 14 bytes with the
    // header.
    if (units > (INT32_MAX - 2) / 2)
        return false;
    return AppendRecord(tag, text, static_cast<int32_t>(2 * units + 2));
}

bool CBuffer::Erase(uint64_t position, uint64_t count) noexcept
{
    // The position is tested first, so that the subtraction cannot wrap below zero.
    if (position > m_length || count > m_length - position)
        return false;
    std::memmove(m_data + position, m_data + position + count, m_length - position - count);
    m_length -= count;
    return true;
}

bool CBuffer::Compact() noexcept
{
    if (m_data != m_storage)
    {
        if (m_length > 0)
        {
            MoveContentToStart();
        }
        else
        {
            m_data = m_storage;
            if (m_capacity != 0)
                ReleaseStorage();
            return true;
        }
    }
    if (m_length >= m_capacity)
        return true;
    if (m_length == 0)
    {
        ReleaseStorage();
        return true;
    }
    auto* block = static_cast<uint8_t*>(Realloc(m_storage, m_length));
    if (!block)
    {
        // A refused shrink gives up block and content together; Detach then returns null with
        // length 0.
        ReleaseStorage();
        m_length = 0;
        return false;
    }
    m_storage = m_data = block;
    m_capacity = m_length;
    return true;
}

uint8_t* CBuffer::Detach(uint64_t* length) noexcept
{
    Compact();
    uint8_t* block = m_length ? m_storage : nullptr;
    if (length)
        *length = block ? m_length : 0;
    if (!block && m_storage)
        Free(m_storage);
    m_storage = m_data = nullptr;
    m_capacity = 0;
    m_length = 0;
    return block;
}

CBuffer& CBuffer::MoveFrom(CBuffer& other) noexcept
{
    if (&other == this)
        return *this;
    if (m_storage)
        Free(m_storage);
    // The block will later be resized and freed through this object's hooks, so both buffers need
    // hooks that work on the same heap.
    m_storage = other.m_storage;
    m_data = other.m_data;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    other.m_storage = other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_length = 0;
    return *this;
}

}  // namespace Brix::Pki
