#pragma once
// Bounded string operations of the platform layer. Sizes count elements
// (bytes, 16-bit units or wide characters) including the terminator; every
// bounded operation terminates its output, also when it cuts it. ASCII case
// folding touches only the letters A to Z. Nothing here allocates except
// Utf16Duplicate, and nothing throws.

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <uchar.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /// Copies src (cut to size - 1 bytes) and terminates; size 0 does nothing.
    char* SafeStrCopy(char* destination, size_t size, const char* source);
    /// Copies at most count bytes of src and never more than size - 1, padding
    /// with zeros when src ends early, then terminates after that length.
    char* SafeStrCopyN(char* destination, size_t size, const char* source, size_t count);
    /// Appends as much of src as fits in size - 1 bytes in total; nothing when the
    /// destination already fills the buffer.
    char* SafeStrAppend(char* destination, size_t size, const char* source);
    wchar_t* SafeWideCopy(wchar_t* destination, size_t size, const wchar_t* source);
    wchar_t* SafeWideAppend(wchar_t* destination, size_t size, const wchar_t* source);
    char16_t* Utf16SafeCopy(char16_t* destination, size_t size, const char16_t* source);
    char16_t* Utf16SafeAppend(char16_t* destination, size_t size, const char16_t* source);
    /// Appends "/" when the path is not empty, does not end with "/" and has room.
    char* PathAppendSlash(char* path, size_t size);
    /// Replaces every byte `from` by `to`, in place.
    char* StrReplaceChar(char* text, char from, char to);
    /// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other byte.
    int HexDigitValue(char c);

    /// printf into a fixed buffer: the bytes written without the terminator; size
    /// 0 writes nothing and returns 0; a cut or failed output is terminated at
    /// size - 1 and size - 1 is returned.
    size_t FormatToBuffer(char* buffer, size_t size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    size_t FormatToBufferV(char* buffer, size_t size, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));
    /// The same contract for wide output.
    size_t FormatToWideBuffer(wchar_t* buffer, size_t size, const wchar_t* format, ...);
    /// Lower-case hexadecimal for base 16, decimal otherwise. Returns nonzero
    /// (failure) when nothing was written, 0 on success.
    int ULongToText(uint64_t value, char* buffer, size_t size, int base);

    size_t StrLenWithTerminator(const char* text);
    size_t Utf16Length(const char16_t* text);
    /// Heap copy with the terminator (free with free()); null when out of memory.
    char16_t* Utf16Duplicate(const char16_t* text);

    /// 0 when equal under ASCII case folding, else the difference of the first
    /// differing folded bytes (as signed bytes).
    int StrCaseCmpAscii(const char* a, const char* b);
    int StrNCaseCmpAscii(const char* a, const char* b, size_t count);
    /// Units compared as unsigned values.
    int Utf16NCaseCmpAscii(const char16_t* a, const char16_t* b, size_t count);
    /// First occurrence of the whole pattern within the first count bytes of text
    /// (and before its terminator); text itself for an empty pattern; else null.
    const char* StrFindBounded(const char* text, const char* pattern, size_t count);
    /// Re-entrant tokenizer (strtok_r contract); null cursor or delimiters give null.
    char* StrTokenize(char* text, const char* delimiters, char** cursor);

    /// 0 and the value for 0..4294967295; -1 when no digit was converted (end at
    /// text), the value is out of range or the text is negative (errno ERANGE).
    int PlatformStrToULong32(const char* text, uint32_t* value, char** end, int base);
    /// 0 and the value for the 32-bit signed range; -1 otherwise.
    int PlatformStrToLong32(const char* text, int32_t* value, char** end, int base);

#ifdef __cplusplus
}
#endif
