#pragma once
// ByteArray: a counted view onto shared bytes. Copies share the storage (a
// write through one is seen by all, no copy-on-write); views of views never
// copy bytes. Every failure is reported by the result.

#include "pki/crypto/ArrayNoThrow.h"
#include "pki/crypto/CountedPtr.h"

#include <cstdint>

namespace Brix::Pki
{

/// The shared byte storage behind byte arrays.
using ByteStorage = CArrayNoThrow<unsigned char, const unsigned char&>;

class ByteArray
{
public:
    ByteArray() noexcept = default;
    ByteArray(const ByteArray& other) noexcept = default;
    ByteArray(ByteArray&& other) noexcept;
    /// Shares `other`'s storage with the given storage offset and length.
    ByteArray(const ByteArray& other, int64_t offset, int64_t length) noexcept;
    virtual ~ByteArray() = default;

    ByteArray& operator=(const ByteArray& other) noexcept;
    ByteArray& operator=(ByteArray&& other) noexcept;

    /// A fresh, empty storage with count 1 and automatic growth; empty when
    /// memory is short.
    static CountedPtr<ByteStorage> MakeStorage() noexcept;

    int64_t Length() const noexcept { return m_length; }
    bool IsEmpty() const noexcept { return m_length == 0; }
    int64_t Offset() const noexcept { return m_offset; }
    /// The view's first byte; null without storage.
    unsigned char* Data() const noexcept;
    /// The byte at `index`; the caller guarantees storage and index < Length().
    unsigned char At(int64_t index) const noexcept { return Data()[index]; }
    unsigned char* PointerAt(int64_t index) const noexcept { return Data() + index; }
    const CountedPtr<ByteStorage>& Storage() const noexcept { return m_storage; }

    bool Equals(const ByteArray& other) const noexcept;
    bool Equals(int64_t count, const void* bytes) const noexcept;
    /// -2 when either is missing; the length difference when the lengths
    /// differ; else the byte-wise comparison (negative, 0, positive).
    static int64_t Compare(const ByteArray* first, const ByteArray* second) noexcept;

    /// Copies the bytes and a terminator; 0 when the destination is null or
    /// smaller than Length() + 1, else Length().
    int64_t CopyToCString(char* destination, int64_t destinationSize) const noexcept;

    /// Reverses the view's bytes in place (big-endian <-> little-endian numbers).
    void Reverse() noexcept;
    /// Drops the storage reference; offset and length become 0.
    void Release() noexcept;
    /// Adopts a separately allocated (`new`) array as the storage; the whole
    /// array becomes the view. On failure the array is deleted and this byte
    /// array is left without storage.
    bool Attach(ByteStorage* array) noexcept;
    /// Makes this a view of `source`'s bytes [offset, offset + length).
    bool SubRange(const ByteArray& source, int64_t offset, int64_t length) noexcept;

    /// Sizes the storage to `length` bytes (new bytes zero) and makes the
    /// view the whole storage; creates storage when there is none.
    bool SetLength(int64_t length, int64_t growBy = -1) noexcept;
    /// SetLength(count) and copies the bytes; false for count <= 0 or null bytes.
    bool Assign(int64_t count, const void* bytes, int64_t growBy = -1) noexcept;
    /// Appends the bytes after the view; false for count <= 0 or null bytes.
    bool AppendBytes(int64_t count, const void* bytes, int64_t growBy = -1) noexcept;
    /// Replaces this byte array by a private copy of `source` from `position`
    /// to its end. An empty source succeeds and changes nothing.
    bool AssignTail(const ByteArray& source, int64_t position) noexcept;
    /// Appends `other`'s bytes to the storage, then views the whole storage.
    /// Returns the length before, or -1 on failure; without storage nothing is
    /// appended and the result is 0.
    int64_t AppendArray(const ByteArray& other) noexcept;
    /// A private copy of `other`'s whole storage with `other`'s offset and length.
    bool DeepCopy(const ByteArray& other) noexcept;
    /// The array rule of CopyRange on views; the destination grows through SetLength.
    static bool CopyRange(const ByteArray& source, int64_t sourcePosition, ByteArray& destination,
                          int64_t destinationPosition, int64_t count) noexcept;

private:
    CountedPtr<ByteStorage> m_storage;
    int64_t m_offset = 0;
    int64_t m_length = 0;
};

}  // namespace Brix::Pki
