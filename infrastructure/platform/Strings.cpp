/*
 * Copies, appends, formats, compares, searches and parses text in caller-supplied buffers. Three
 * small templates carry the work for bytes, wide characters and 16-bit units, and the exported
 * functions are mostly thin instances of them. Sizes are whole buffer capacities, so one element
 * is set aside for the terminator. No state is kept between calls; the tokenizer leaves its
 * position in the caller's cursor, and the number parsers report range errors through errno.
 */
#include "infrastructure/platform/Strings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace
{

template <typename Char>
size_t Length(const Char* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// Copies at most size - 1 elements and terminates; size 0 does nothing.
template <typename Char>
Char* BoundedCopy(Char* destination, size_t size, const Char* source)
{
    if (size == 0)
        return destination;
    // The test i + 1 < size keeps one element free, so the terminator fits even after a cut: size
    // 4 and "hello" give "hel" with the terminator at index 3.
    size_t i = 0;
    for (; i + 1 < size && source[i] != 0; ++i)
        destination[i] = source[i];
    destination[i] = 0;
    return destination;
}

template <typename Char>
Char* BoundedAppend(Char* destination, size_t size, const Char* source)
{
    // The destination must already be terminated, since its length is found by scanning without
    // regard to size.
    const size_t length = Length(destination);
    if (length + 1 >= size)
        return destination;
    // The remaining room includes the old terminator's place: with size 8 and "abc" the copy gets
    // 5 elements, so 4 new characters and a terminator at index 7.
    BoundedCopy(destination + length, size - length, source);
    return destination;
}

inline int FoldAscii(int c)
{
    // Works on plain integers and ignores the locale, so values outside A to Z, negative ones
    // included, pass through unchanged.
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool IsDelimiter(char c, const char* delimiters)
{
    for (const char* d = delimiters; *d; ++d)
    {
        if (*d == c)
            return true;
    }
    return false;
}

// Skips white space and reports whether the number's text starts with "-".
bool IsNegativeText(const char* text)
{
    // Skips the space and the range from tab to carriage return, the same white space strtoull
    // skips in the C locale, so both look at the same first character.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    return *text == '-';
}

}  // namespace

extern "C"
{
    char* SafeStrCopy(char* destination, size_t size, const char* source)
    {
        return BoundedCopy(destination, size, source);
    }

    char* SafeStrCopyN(char* destination, size_t size, const char* source, size_t count)
    {
        if (size == 0)
            return destination;
        // Taking the smaller of count and size - 1 leaves index length free for the terminator,
        // which strncpy does not write when the source is at least that long.
        const size_t length = count < size - 1 ? count : size - 1;
        std::strncpy(destination, source, length);
        destination[length] = '\0';
        return destination;
    }

    char* SafeStrAppend(char* destination, size_t size, const char* source)
    {
        return BoundedAppend(destination, size, source);
    }

    wchar_t* SafeWideCopy(wchar_t* destination, size_t size, const wchar_t* source)
    {
        return BoundedCopy(destination, size, source);
    }

    wchar_t* SafeWideAppend(wchar_t* destination, size_t size, const wchar_t* source)
    {
        return BoundedAppend(destination, size, source);
    }

    char16_t* Utf16SafeCopy(char16_t* destination, size_t size, const char16_t* source)
    {
        return BoundedCopy(destination, size, source);
    }

    char16_t* Utf16SafeAppend(char16_t* destination, size_t size, const char16_t* source)
    {
        return BoundedAppend(destination, size, source);
    }

    char* PathAppendSlash(char* path, size_t size)
    {
        const size_t length = std::strlen(path);
        // Two elements are needed past the text, the slash and the terminator: "/tmp" has length 4
        // and grows only when size is at least 6.
        if (length > 0 && path[length - 1] != '/' && length + 1 < size)
        {
            path[length] = '/';
            path[length + 1] = '\0';
        }
        return path;
    }

    char* StrReplaceChar(char* text, char from, char to)
    {
        for (char* p = text; *p; ++p)
        {
            if (*p == from)
                *p = to;
        }
        return text;
    }

    int HexDigitValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    size_t FormatToBufferV(char* buffer, size_t size, const char* format, va_list arguments)
    {
        if (size == 0)
            return 0;
        const int written = std::vsnprintf(buffer, size, format, arguments);
        // vsnprintf returns the length the full output would have had, not what was stored. With
        // size 4 and output "12345" it returns 5, the buffer holds "123" and the result is 3. A
        // negative return is an encoding or format error and takes the same path.
        if (written < 0 || static_cast<size_t>(written) >= size)
        {
            buffer[size - 1] = '\0';
            return size - 1;
        }
        return static_cast<size_t>(written);
    }

    size_t FormatToBuffer(char* buffer, size_t size, const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        // The va_list is used up by this call and must not be read again before va_end.
        const size_t written = FormatToBufferV(buffer, size, format, arguments);
        va_end(arguments);
        return written;
    }

    size_t FormatToWideBuffer(wchar_t* buffer, size_t size, const wchar_t* format, ...)
    {
        if (size == 0)
            return 0;
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vswprintf(buffer, size, format, arguments);
        va_end(arguments);
        if (written < 0 || static_cast<size_t>(written) >= size)
        {
            // vswprintf reports a cut output only by -1; the buffer may then be
            // unterminated.
            buffer[size - 1] = L'\0';
            return size - 1;
        }
        return static_cast<size_t>(written);
    }

    int ULongToText(uint64_t value, char* buffer, size_t size, int base)
    {
        const size_t written =
            base == 16 ? FormatToBuffer(buffer, size, "%llx", static_cast<unsigned long long>(value))
                       : FormatToBuffer(buffer, size, "%llu", static_cast<unsigned long long>(value));
        // Even the value 0 prints one digit, so a count of 0 means the buffer had no room for a
        // digit, as with size 0 or 1.
        return written == 0;
    }

    size_t StrLenWithTerminator(const char* text)
    {
        return std::strlen(text) + 1;
    }

    size_t Utf16Length(const char16_t* text)
    {
        return Length(text);
    }

    char16_t* Utf16Duplicate(const char16_t* text)
    {
        // The added unit covers the terminator: two units of text take (2 + 1) * 2 = 6 bytes.
        const size_t bytes = (Length(text) + 1) * sizeof(char16_t);
        auto* copy = static_cast<char16_t*>(std::malloc(bytes));
        if (copy)
            std::memcpy(copy, text, bytes);
        return copy;
    }

    int StrCaseCmpAscii(const char* a, const char* b)
    {
        for (;; ++a, ++b)
        {
            // Bytes from 0x80 up become negative and therefore sort before all ASCII: 0xE9 is -23,
            // so against 'a' (97) the result is -120. The cast keeps this the same on platforms
            // where plain char is unsigned.
            const int ca = FoldAscii(static_cast<signed char>(*a));
            const int cb = FoldAscii(static_cast<signed char>(*b));
            if (ca != cb)
                return ca - cb;
            // Both characters are equal here, so testing one for the terminator is enough, and
            // neither string is read past its end.
            if (ca == 0)
                return 0;
        }
    }

    int StrNCaseCmpAscii(const char* a, const char* b, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const int ca = FoldAscii(static_cast<signed char>(a[i]));
            const int cb = FoldAscii(static_cast<signed char>(b[i]));
            if (ca != cb)
                return ca - cb;
            if (ca == 0)
                return 0;
        }
        return 0;
    }

    int Utf16NCaseCmpAscii(const char16_t* a, const char16_t* b, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            // A 16-bit unit always fits in int as 0 to 65535, so the subtraction below can't
            // overflow and high units sort after ASCII.
            const int ca = FoldAscii(static_cast<int>(a[i]));
            const int cb = FoldAscii(static_cast<int>(b[i]));
            if (ca != cb)
                return ca - cb;
            if (ca == 0)
                return 0;
        }
        return 0;
    }

    const char* StrFindBounded(const char* text, const char* pattern, size_t count)
    {
        const size_t patternLength = std::strlen(pattern);
        if (patternLength == 0)
            return text;
        // A match must lie wholly inside count: with count 5 and a pattern of 3, the last start
        // tried is 2. The terminator check ends the scan early when the text is shorter than
        // count.
        for (size_t i = 0; i + patternLength <= count && text[i] != '\0'; ++i)
        {
            if (std::strncmp(text + i, pattern, patternLength) == 0)
                return text + i;
        }
        return nullptr;
    }

    char* StrTokenize(char* text, const char* delimiters, char** cursor)
    {
        if (!cursor || !delimiters)
            return nullptr;
        // Text is passed on the first call only; later calls pass null and resume from the cursor.
        // For "a,,b" split at commas the calls give "a", then "b", then null, as runs of
        // delimiters are skipped and yield no empty tokens.
        char* p = text ? text : *cursor;
        if (!p)
            return nullptr;
        while (*p && IsDelimiter(*p, delimiters))
            ++p;
        if (!*p)
        {
            *cursor = p;
            return nullptr;
        }
        char* token = p;
        while (*p && !IsDelimiter(*p, delimiters))
            ++p;
        // The delimiter is overwritten in the caller's text, which must be writable. At the end of
        // the text the cursor stays on the terminator, so the next call finds nothing and returns
        // null.
        if (*p)
        {
            *p = '\0';
            *cursor = p + 1;
        }
        else
        {
            *cursor = p;
        }
        return token;
    }

    int PlatformStrToULong32(const char* text, uint32_t* value, char** end, int base)
    {
        char* stop = nullptr;
        // strtoull sets errno on overflow but never clears it, so a stale ERANGE would otherwise
        // be taken for a failure of this parse.
        errno = 0;
        const unsigned long long parsed = std::strtoull(text, &stop, base);
        if (end)
            *end = stop;
        if (stop == text)
            return -1;
        // strtoull accepts a minus sign and wraps the result: "-18446744073709551615" parses as 1
        // and would pass the range check. Testing the sign in the text refuses it, and "-0" as
        // well.
        if (errno == ERANGE || parsed > UINT32_MAX || IsNegativeText(text))
        {
            errno = ERANGE;
            return -1;
        }
        *value = static_cast<uint32_t>(parsed);
        return 0;
    }

    int PlatformStrToLong32(const char* text, int32_t* value, char** end, int base)
    {
        char* stop = nullptr;
        errno = 0;
        const long long parsed = std::strtoll(text, &stop, base);
        if (end)
            *end = stop;
        if (stop == text)
            return -1;
        // Here the sign needs no separate test, because strtoll keeps it and the 64-bit result can
        // be compared with both limits. On failure the value is left untouched, while end has
        // already been set.
        if (errno == ERANGE || parsed > INT32_MAX || parsed < INT32_MIN)
        {
            errno = ERANGE;
            return -1;
        }
        *value = static_cast<int32_t>(parsed);
        return 0;
    }

}  // extern "C"
