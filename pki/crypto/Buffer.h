#pragma once
// CBuffer: the growable byte buffer of the library's C-style layer. Blocks
// come from the C heap through three overridable hooks; growth is by half the
// capacity in 4 KiB steps; a consumed prefix is reclaimed at the next growth.
// Nothing throws: failures are null, -1 or false and leave the buffer usable.

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

class CBuffer
{
public:
    /// The failure marker of the size-returning operations.
    static constexpr uint64_t kFailed = ~uint64_t{0};

    CBuffer() noexcept = default;
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;
    /// Releases the storage with the C heap's free directly.
    virtual ~CBuffer();

    virtual void* Realloc(void* block, size_t size) noexcept;
    virtual void* Alloc(size_t size) noexcept;
    virtual void Free(void* block) noexcept;

    /// Room for `count` more bytes after the content: the first free byte, or
    /// null on failure (length unchanged).
    uint8_t* Reserve(uint64_t count) noexcept;
    /// Reserve(count) for count > 0; for 0 the data start, reserving nothing.
    uint8_t* GetWritePointer(uint64_t count) noexcept;
    /// Adds `count` bytes written at the write pointer; false when they do not fit.
    bool Commit(uint64_t count) noexcept;
    /// Copies the bytes after the content: the offset they were placed at, or kFailed.
    uint64_t Append(const void* source, uint64_t count) noexcept;
    /// Drops a terminator that ends the content, then appends the text with its terminator.
    uint64_t AppendString(const char* text) noexcept;
    /// Drops a terminator that ends the content, then appends `count` text bytes
    /// and one terminator (none when the text already ends with one).
    uint64_t AppendText(const char* text, uint64_t count) noexcept;
    /// An 8-byte header (tag, size; host byte order) and `size` bytes of data.
    /// A header whose data could not follow stays in the buffer.
    bool AppendRecord(int32_t tag, const void* data, int32_t size) noexcept;
    bool AppendRecordUInt32(int32_t tag, uint32_t value) noexcept;
    /// The UTF-16 units of `text` and its 16-bit terminator.
    bool AppendRecordWideString(int32_t tag, const char16_t* text) noexcept;
    /// Removes `count` bytes at `position` of the content.
    bool Erase(uint64_t position, uint64_t count) noexcept;
    /// Length 0; the allocation stays.
    void Clear() noexcept { m_length = 0; }
    /// Moves the content to the start of the block and shrinks it to the length.
    bool Compact() noexcept;
    /// Hands out the compacted block (freed by the caller with free) and its
    /// length; the buffer is left empty and unallocated.
    uint8_t* Detach(uint64_t* length = nullptr) noexcept;
    /// Takes over `other`'s block and fields; `other` is left empty.
    CBuffer& MoveFrom(CBuffer& other) noexcept;

    /// The content's first byte, null when the buffer is empty.
    uint8_t* Data() const noexcept { return m_length ? m_data : nullptr; }
    uint64_t Length() const noexcept { return m_length; }
    uint64_t Capacity() const noexcept { return m_capacity; }

private:
    void MoveContentToStart() noexcept;
    void DropTerminator() noexcept;
    void ReleaseStorage() noexcept;

    uint8_t* m_storage = nullptr;
    uint8_t* m_data = nullptr;
    uint64_t m_capacity = 0;
    uint64_t m_length = 0;
};

}  // namespace Brix::Pki
