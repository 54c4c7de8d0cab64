#pragma once
// Small text helpers the HTTP sources share: a set text, heap copies that
// callers release with free(), and the release of heap texts that hold
// credentials.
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
/// Overwrites a secret's bytes in a way the compiler keeps.
inline void WipeBytes(void* data, size_t size)
{
    if (data && size)
        explicit_bzero(data, size);
}

inline void WipeText(std::string& text)
{
    WipeBytes(text.data(), text.size());
}

/// Frees a heap text that holds credentials (an encoded authorization value)
/// after overwriting it; null is accepted.
inline void FreeSecret(char* text)
{
    if (text)
    {
        WipeBytes(text, strlen(text));
        free(text);
    }
}
}  // namespace Brix::Http
