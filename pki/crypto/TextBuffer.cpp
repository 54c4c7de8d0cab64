/*
 * Manages a malloc-based text whose pointer and capacity change together; copies are deep, and
 * running out of memory shows as an empty buffer or a false result, never as an exception.
 */
#include "pki/crypto/TextBuffer.h"

#include <cstdlib>
#include <cstring>

namespace Brix::Pki
{

CTextBuffer::CTextBuffer(const CTextBuffer& other) noexcept
{
    *this = other;
}

CTextBuffer::~CTextBuffer()
{
    Free();
}

void CTextBuffer::Free() noexcept
{
    std::free(m_text);
    m_text = nullptr;
    m_capacity = 0;
}

CTextBuffer& CTextBuffer::operator=(const CTextBuffer& other) noexcept
{
    // Without this check, Free would destroy the text about to be copied.
    if (this == &other)
        return *this;
    Free();
    if (!other.m_text || other.m_capacity == 0)
        return *this;
    m_text = static_cast<char*>(std::malloc(other.m_capacity));
    if (!m_text)
        return *this;
    m_capacity = other.m_capacity;
    std::memcpy(m_text, other.m_text, m_capacity);
    return *this;
}

bool CTextBuffer::Reserve(size_t size) noexcept
{
    if (m_capacity >= size && m_text)
        return true;
    Free();
    // A size of 0 succeeds with a null text pointer.
    if (size == 0)
        return true;
    m_text = static_cast<char*>(std::malloc(size));
    if (!m_text)
        return false;
    // A new allocation starts as a valid empty text, whereas a buffer that is already large enough
    // keeps its old one.
    m_text[0] = '\0';
    m_capacity = size;
    return true;
}

bool CTextBuffer::Equals(const char* text) const noexcept
{
    if (!text || !m_text)
        return false;
    return std::strcmp(m_text, text) == 0;
}

bool CTextBuffer::Assign(const char* text) noexcept
{
    if (!text)
        return false;
    const size_t size = std::strlen(text) + 1;
    if (m_capacity < size)
    {
        // A separate pointer keeps the old text owned and intact if realloc fails.
        char* grown = static_cast<char*>(std::realloc(m_text, size));
        if (!grown)
            return false;
        m_text = grown;
        m_capacity = size;
    }
    std::memcpy(m_text, text, size);
    return true;
}

}  // namespace Brix::Pki
