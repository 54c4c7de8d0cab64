#pragma once
// Small text helpers the HTTP sources share: a set text and heap copies that
// callers release with free().
#include <stdlib.h>
#include <string.h>

#include <string>

namespace Brix::Http
{
/// True for a non-null, non-empty text.
inline bool IsSet(const char* text)
{
    return text && *text;
}

/// A malloc'ed copy with the terminator; null when out of memory.
inline char* HeapCopy(const char* text, size_t length)
{
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy)
    {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

inline char* HeapCopy(const std::string& text)
{
    return HeapCopy(text.data(), text.size());
}

/// Null for a null text.
inline char* HeapCopy(const char* text)
{
    return text ? HeapCopy(text, strlen(text)) : nullptr;
}
}  // namespace Brix::Http
