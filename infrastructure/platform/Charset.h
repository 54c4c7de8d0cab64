#pragma once
// Character-set conversion between UTF-8 (or the locale's set), UTF-16
// (little-endian, zero-terminated char16_t), UTF-32 (wchar_t) and the Windows
// code pages, over iconv with converters cached per thread. Undecodable input
// is skipped (or replaced where a replacement is asked for); a full output
// cuts the text; fixed-buffer results are always terminated. The empty
// character-set name stands for the locale's set (as a target: with
// transliteration).

#include <stddef.h>
#include <stdint.h>
#include <uchar.h>
#include <wchar.h>

#ifdef __cplusplus
#include <string>
extern "C"
{
#endif

/// Row index value for "no such code page".
#define CODE_PAGE_NOT_FOUND 2147483647u

/// Result codes of CharsetConvertEx.
#define CHARSET_E_OTHER (-1)
#define CHARSET_E_OUTPUT_FULL (-2)
#define CHARSET_E_INCOMPLETE (-3)
#define CHARSET_E_ARGUMENT (-4)
#define CHARSET_E_TOO_LARGE (-5)
#define CHARSET_E_NO_CONVERTER (-6)

    /// The calling thread's iconv descriptor for the pair, opened and cached on
    /// first use; (iconv_t)-1, also cached, when it cannot be opened.
    void* CharsetDescriptorFor(const char* source, const char* target);

    /// Converts as much as fits; returns the output position past the last byte
    /// written (the output itself for missing or zero arguments). No terminator.
    char* CharsetConvert(const char* source, const char* target, const void* input, size_t inputLength,
                         void* output, size_t outputSize, size_t inputUnit);
    /// Bytes written, or one of the CHARSET_E_ codes. A nonzero replacement byte
    /// is written for each undecodable unit while room remains; *usedReplacement
    /// tells whether any unit was undecodable.
    int64_t CharsetConvertEx(const char* source, const char* target, const void* input, size_t inputLength,
                             void* output, size_t outputSize, size_t inputUnit, char replacement,
                             int* usedReplacement);

    /// UTF-16 text (null counts as empty) to the locale's set in at most size - 1
    /// bytes, always terminated; size 0 writes nothing.
    void Utf16ToLocale(const char16_t* text, char* buffer, size_t size);
    /// Locale text (null counts as empty) to UTF-16 in at most size - 1 units.
    void LocaleToUtf16(const char* text, char16_t* buffer, size_t size);

    /// UTF-8 form of one code point (up to 31 bits); its length or 0 when it
    /// does not fit in room bytes.
    size_t Utf8EncodeChar(uint32_t codePoint, char* output, size_t room);
    size_t Utf8CharLength(uint32_t codePoint);
    /// Bytes written including the terminator, 0 when it does not fit; the size
    /// needed without an output or with size 0; 0 for a null text.
    size_t WideToUtf8(const wchar_t* text, char* output, size_t size);
    /// Characters written including the terminator, or 0 on failure; an
    /// estimate of the size needed without an output or with size 0.
    size_t Utf8ToWide(const char* text, wchar_t* output, size_t size);
    /// The locale's multibyte text to wide characters; the characters written
    /// without the terminator (the output is empty on failure).
    size_t LocaleToWide(const char* text, wchar_t* output, size_t size);

    /// Character-set name for a code page of the multibyte services: 0 the
    /// locale's set (""), 1 and 437 "CP437", 65001 "UTF-8", others the table's
    /// converter name; null when unknown.
    const char* CodePageCharsetName(uint32_t codePage);
    uint32_t CodePageIndexByNumber(uint32_t codePage);
    /// Case-insensitive (A to Z) match on either alias or the converter name;
    /// a row without a converter counts as not found.
    uint32_t CodePageIndexByName(const char* name);
    /// Units written including the terminator, or 0 with the last error set
    /// (10 invalid argument, 95 code page not supported, 8 buffer too small, 1).
    size_t CodePageToUtf16(uint32_t row, const char* text, char16_t* output, size_t size);
    /// Bytes written including the terminator, or 0 with the last error set. With
    /// useDefault unrepresentable characters become "?"; without it they fail.
    size_t Utf16ToCodePage(uint32_t row, const char16_t* text, char* output, size_t size, int useDefault);

    /// Multibyte text (length in bytes or -1 with terminator) to UTF-16: units
    /// written; the size needed for size 0; 0 when the output is smaller than the
    /// input.
    size_t PlatformMultiByteToUtf16(const char* text, int64_t length, char16_t* output, size_t size,
                                    uint32_t codePage);
    /// UTF-16 (length in units or -1 with terminator) to multibyte: bytes
    /// written; an estimate of the size needed for size 0.
    size_t PlatformUtf16ToMultiByte(const char16_t* text, int64_t length, char* output, size_t size,
                                    uint32_t codePage);
    /// Result code of the code-page services for a failed conversion's layer error.
    int32_t CodePageErrorToResult(int32_t layerError);

#ifdef __cplusplus
}

/// String-returning conversions; length in input units or -1 for a
/// zero-terminated input; empty for a null input.
std::string Utf16ToUtf8String(const char16_t* text, int64_t length = -1);
std::string Utf16ToLocaleString(const char16_t* text, int64_t length = -1);
std::string LocaleToUtf8String(const char* text, int64_t length = -1);
std::u16string Utf8ToUtf16String(const char* text, int64_t length = -1);
/// Empty when the text is null, empty or cannot be converted.
std::string WideToUtf8String(const wchar_t* text);
#endif
