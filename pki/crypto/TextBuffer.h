#pragma once
// CTextBuffer: an owned, zero-terminated heap text with its capacity, used
// for object identifiers in dotted text form.

#include <cstddef>

namespace Brix::Pki
{

class CTextBuffer
{
public:
    CTextBuffer() noexcept = default;
    /// Copies the source's capacity and text; stays empty when memory is short.
    CTextBuffer(const CTextBuffer& other) noexcept;
    ~CTextBuffer();
    /// Frees the old text, then copies the source's capacity and text (empty
    /// when the source is empty or memory is short).
    CTextBuffer& operator=(const CTextBuffer& other) noexcept;

    /// True when the capacity is already `size`; otherwise the old text is
    /// dropped and `size` bytes are allocated (false and empty on failure).
    bool Reserve(size_t size) noexcept;
    const char* GetText() const noexcept { return m_text; }
    char* GetText() noexcept { return m_text; }
    size_t GetCapacity() const noexcept { return m_capacity; }
    /// Exact byte comparison; false when either text is null.
    bool Equals(const char* text) const noexcept;
    /// Copies `text` with its terminator, growing when needed; false for null.
    bool Assign(const char* text) noexcept;

private:
    void Free() noexcept;

    char* m_text = nullptr;
    size_t m_capacity = 0;
};

/// The heap text of a dotted object identifier.
using OidString = CTextBuffer;

}  // namespace Brix::Pki
