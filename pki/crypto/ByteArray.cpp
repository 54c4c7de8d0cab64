/*
 * A byte array is a window, given by m_offset and m_length, onto a counted storage that several
 * arrays may share. SubRange and the copy operations only add a reference, while DeepCopy and
 * AssignTail build separate storage. Resizing goes through SetLength, which works on the whole
 * storage and moves the window back to its start; Assign, AppendBytes and a growing CopyRange rely
 * on it. Operations that could read from the storage they are changing copy the bytes aside first
 * or refuse.
 */
#include "pki/crypto/ByteArray.h"

#include <cstring>

namespace Brix::Pki
{

ByteArray::ByteArray(ByteArray&& other) noexcept
    : m_storage(std::move(other.m_storage)), m_offset(other.m_offset), m_length(other.m_length)
{
    // A moved-from array has no storage, so its window must become empty too; otherwise Length()
    // would promise bytes that Data() cannot deliver.
    other.m_offset = 0;
    other.m_length = 0;
}

// The offset counts from the start of the storage, not from the other view, and neither value is
// checked here; SubRange is the checked, view-relative way.
ByteArray::ByteArray(const ByteArray& other, int64_t offset, int64_t length) noexcept
    : m_storage(other.m_storage), m_offset(offset), m_length(length)
{
}

ByteArray& ByteArray::operator=(const ByteArray& other) noexcept
{
    if (this != &other)
    {
        m_storage = other.m_storage;
        m_offset = other.m_offset;
        m_length = other.m_length;
    }
    return *this;
}

ByteArray& ByteArray::operator=(ByteArray&& other) noexcept
{
    if (this != &other)
    {
        m_storage = std::move(other.m_storage);
        m_offset = other.m_offset;
        m_length = other.m_length;
        other.m_offset = 0;
        other.m_length = 0;
    }
    return *this;
}

CountedPtr<ByteStorage> ByteArray::MakeStorage() noexcept
{
    return MakeCounted<ByteStorage>();
}

unsigned char* ByteArray::Data() const noexcept
{
    if (!m_storage || !m_storage->GetData())
        return nullptr;
    return m_storage->GetData() + m_offset;
}

bool ByteArray::Equals(const ByteArray& other) const noexcept
{
    if (m_length != other.m_length)
        return false;
    // Two empty arrays are equal even if one has no storage; returning here keeps null pointers
    // away from memcmp.
    if (m_length == 0)
        return true;
    return std::memcmp(Data(), other.Data(), static_cast<size_t>(m_length)) == 0;
}

bool ByteArray::Equals(int64_t count, const void* bytes) const noexcept
{
    if (m_length != count)
        return false;
    if (count == 0)
        return true;
    return bytes && std::memcmp(Data(), bytes, static_cast<size_t>(count)) == 0;
}

int64_t ByteArray::Compare(const ByteArray* first, const ByteArray* second) noexcept
{
    if (!first || !second)
        return -2;
    // Length decides before content: the single byte FF sorts before the two bytes 00 00, with the
    // result -1.
    if (first->m_length != second->m_length)
        return first->m_length - second->m_length;
    if (first->m_length == 0)
        return 0;
    return std::memcmp(first->Data(), second->Data(), static_cast<size_t>(first->m_length));
}

int64_t ByteArray::CopyToCString(char* destination, int64_t destinationSize) const noexcept
{
    // Three bytes need a destination of at least 4. A result of 0 can also mean an empty view, in
    // which case the terminator has been written.
    if (!destination || destinationSize < m_length + 1)
        return 0;
    if (m_length > 0)
        std::memcpy(destination, Data(), static_cast<size_t>(m_length));
    destination[m_length] = '\0';
    return m_length;
}

void ByteArray::Reverse() noexcept
{
    unsigned char* bytes = Data();
    if (!bytes || m_length == 0)
        return;
    // Swaps from both ends towards the middle, so 1 2 3 becomes 3 2 1 and a middle byte stays put.
    // Other arrays that share these bytes see the new order.
    for (int64_t low = 0, high = m_length - 1; low < high; ++low, --high)
    {
        const unsigned char byte = bytes[low];
        bytes[low] = bytes[high];
        bytes[high] = byte;
    }
}

void ByteArray::Release() noexcept
{
    m_storage.Reset();
    m_offset = 0;
    m_length = 0;
}

bool ByteArray::Attach(ByteStorage* array) noexcept
{
    Release();
    if (!array)
        return false;
    // The size is read while the array certainly exists, because a failed Adopt deletes it.
    const int64_t size = array->GetSize();
    CountedPtr<ByteStorage> storage = RefCount_del<ByteStorage>::Adopt(array);
    if (!storage)
        return false;
    m_storage = std::move(storage);
    m_length = size;
    return true;
}

bool ByteArray::SubRange(const ByteArray& source, int64_t offset, int64_t length) noexcept
{
    // Subtracting avoids an overflow of offset + length. In a 10-byte view, offset 8 with length 3
    // fails because 8 > 7, while offset 7 passes.
    if (!source.m_storage || offset < 0 || length < 0 || offset > source.m_length - length)
        return false;
    // Offsets of nested views add up: offset 2 within a view that starts at storage offset 4 gives
    // 6.
    const int64_t storageOffset = source.m_offset + offset;
    m_storage = source.m_storage;
    m_offset = storageOffset;
    m_length = length;
    return true;
}

bool ByteArray::SetLength(int64_t length, int64_t growBy) noexcept
{
    if (length < 0)
        return false;
    if (!m_storage)
    {
        CountedPtr<ByteStorage> storage = MakeStorage();
        if (!storage)
            return false;
        m_storage = std::move(storage);
    }
    // The resize affects the storage for every array that shares it, but only this array's offset
    // and length are updated. A view that started further in now shows the bytes from the storage
    // start.
    if (!m_storage->SetSize(length, growBy))
        return false;
    m_offset = 0;
    m_length = length;
    return true;
}

bool ByteArray::Assign(int64_t count, const void* bytes, int64_t growBy) noexcept
{
    if (count <= 0 || !bytes)
        return false;
    if (!SetLength(count, growBy))
        return false;
    // Writes into the existing storage if there is one, so its other views see the new bytes. The
    // input must not point into that storage, which SetLength may have moved.
    std::memcpy(Data(), bytes, static_cast<size_t>(count));
    return true;
}

bool ByteArray::AppendBytes(int64_t count, const void* bytes, int64_t growBy) noexcept
{
    if (count <= 0 || !bytes)
        return false;
    // A view that does not start at its storage's beginning is first given a
    // private copy, so the appended bytes follow the view's own bytes.
    if (m_offset != 0 && !AssignTail(ByteArray(*this), 0))
        return false;
    const int64_t before = m_length;
    // Tests for overflow before adding. A 5-byte view that gets 3 bytes is sized to 8, and the
    // copy lands at positions 5 to 7.
    if (count > INT64_MAX - before || !SetLength(before + count, growBy))
        return false;
    std::memcpy(Data() + before, bytes, static_cast<size_t>(count));
    return true;
}

bool ByteArray::AssignTail(const ByteArray& source, int64_t position) noexcept
{
    if (source.m_length == 0)
        return true;
    // For a source that has bytes, a position equal to its length is refused, so the copy below
    // holds at least one byte.
    if (position < 0 || position >= source.m_length)
        return false;
    // Built in a local array and moved in at the end, so the source may be this array itself and a
    // failure changes nothing.
    ByteArray copy;
    if (!copy.SetLength(source.m_length - position))
        return false;
    std::memcpy(copy.Data(), source.Data() + position, static_cast<size_t>(copy.m_length));
    *this = std::move(copy);
    return true;
}

int64_t ByteArray::AppendArray(const ByteArray& other) noexcept
{
    if (!m_storage)
        return 0;
    // Counts the whole storage, not the view. With 10 stored bytes and a 4-byte view, appending 3
    // returns 10 and leaves a view of all 13.
    const int64_t before = m_storage->GetSize();
    if (other.m_length == 0)
    {
        m_offset = 0;
        m_length = before;
        return before;
    }
    // Appending from the own storage could read bytes that the growth moved.
    if (other.m_storage.Get() == m_storage.Get())
        return -1;
    if (other.m_length > INT64_MAX - before || !m_storage->SetSize(before + other.m_length))
        return -1;
    std::memcpy(m_storage->GetData() + before, other.Data(), static_cast<size_t>(other.m_length));
    m_offset = 0;
    m_length = before + other.m_length;
    return before;
}

bool ByteArray::DeepCopy(const ByteArray& other) noexcept
{
    if (!other.m_storage)
    {
        Release();
        return true;
    }
    // The whole storage is copied, not just the viewed part, so the other array's offset still
    // points at the same bytes. This array is replaced only after the copy has succeeded.
    CountedPtr<ByteStorage> fresh = MakeStorage();
    if (!fresh || !fresh->AppendArray(*other.m_storage))
        return false;
    const int64_t offset = other.m_offset;
    const int64_t length = other.m_length;
    m_storage = std::move(fresh);
    m_offset = offset;
    m_length = length;
    return true;
}

bool ByteArray::CopyRange(const ByteArray& source, int64_t sourcePosition, ByteArray& destination,
                          int64_t destinationPosition, int64_t count) noexcept
{
    if (count == 0)
        return true;
    if (!IsCopyRangeAllowed(source.m_length, sourcePosition, destination.m_length, destinationPosition,
                            count))
        return false;
    // The range runs past the destination's end: position 8 with count 4 in 10 bytes gives 8 > 6,
    // and the length becomes 12.
    if (destinationPosition > destination.m_length - count)
    {
        // Growing may move a storage that the source shares: copy the bytes first.
        ByteArray pending;
        if (!pending.Assign(count, source.Data() + sourcePosition))
            return false;
        if (!destination.SetLength(destinationPosition + count))
            return false;
        std::memcpy(destination.Data() + destinationPosition, pending.Data(), static_cast<size_t>(count));
        return true;
    }
    // Source and destination may be overlapping views of one storage, which memmove handles and
    // memcpy does not.
    std::memmove(destination.Data() + destinationPosition, source.Data() + sourcePosition,
                 static_cast<size_t>(count));
    return true;
}

}  // namespace Brix::Pki
