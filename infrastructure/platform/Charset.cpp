/*
 * Converts text between UTF-8, UTF-16LE, wchar_t, the locale's charset and numbered code pages.
 * Most routes end in CharsetConvert, which skips bad input and returns whatever fitted, or in
 * CharsetConvertEx, which reports the reason for stopping. Both take an iconv descriptor from a
 * cache kept per thread and reset it first, because a descriptor remembers the shift state of its
 * last use. The code page functions look up a table row first and report failures through the
 * platform layer error, while the string functions size a buffer, convert into it and shrink it.
 */
#include "infrastructure/platform/Charset.h"

#include "infrastructure/platform/CodePageTable.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Strings.h"

#include <iconv.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <utility>

namespace
{

// iconv_open reports failure with this value and not with null.
const iconv_t kInvalidDescriptor = reinterpret_cast<iconv_t>(-1);

// Converter descriptors of one thread, by (source, target); closed at thread
// exit. A pair that failed to open stays cached as invalid.
class CharsetCache
{
public:
    ~CharsetCache()
    {
        for (auto& entry : m_descriptors)
        {
            if (entry.second != kInvalidDescriptor)
                iconv_close(entry.second);
        }
    }

    // The key is (source, target), but iconv_open takes the target first. Names are compared
    // exactly, so "UTF8" and "UTF-8" get separate descriptors.
    iconv_t Get(const char* source, const char* target)
    {
        auto key = std::make_pair(std::string(source), std::string(target));
        auto found = m_descriptors.find(key);
        if (found != m_descriptors.end())
            return found->second;
        const iconv_t descriptor = iconv_open(target, source);
        m_descriptors.emplace(std::move(key), descriptor);
        return descriptor;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> m_descriptors;
};

// One cache per thread needs no lock, and it keeps two threads from using the same descriptor,
// whose conversion state they would corrupt.
CharsetCache& ThreadCache()
{
    static thread_local CharsetCache cache;
    return cache;
}

// A named target is passed on unchanged, so unless the name itself asks for transliteration,
// characters it cannot represent stop iconv with an error.
const char* EffectiveTarget(const char* target)
{
    return *target ? target : "//TRANSLIT";
}

// Resets the shift state; false when that fails.
bool Reset(iconv_t descriptor)
{
    return iconv(descriptor, nullptr, nullptr, nullptr, nullptr) != static_cast<size_t>(-1);
}

// Writes the closing shift sequence of stateful targets, when room remains.
void FlushShift(iconv_t descriptor, char** out, size_t* outLeft)
{
    iconv(descriptor, nullptr, nullptr, out, outLeft);
}

// Counts units up to the first zero unit, so the text must be non-null and terminated.
template <typename Char>
size_t LengthOf(const Char* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// Lookup results are passed in unchecked, so CODE_PAGE_NOT_FOUND has to lie outside the table for
// this test to catch it. A row without a converter counts as missing too.
const CodePageRow* RowAt(uint32_t row)
{
    if (row >= kCodePageTableSize || !kCodePageTable[row].converter)
        return nullptr;
    return &kCodePageTable[row];
}

// A table row may lack a name, so a null candidate simply does not match.
bool NameEquals(const char* candidate, const char* name)
{
    return candidate && StrCaseCmpAscii(candidate, name) == 0;
}

// The reserve is in bytes and must cover the longest possible output, because CharsetConvert stops
// without notice when the buffer is full. A reserve of 0, as for empty input, makes it return at
// once and gives an empty string.
std::string ConvertToString(const char* source, const char* target, const void* input, size_t inputBytes,
                            size_t unit, size_t reserve)
{
    std::string result(reserve, '\0');
    char* end = CharsetConvert(source, target, input, inputBytes, result.data(), result.size(), unit);
    result.resize(static_cast<size_t>(end - result.data()));
    return result;
}

}  // namespace

extern "C"
{
    // The cache keeps ownership and closes the descriptor at thread exit, so the caller must
    // neither close it nor use it on another thread. Failure is the invalid descriptor, not null,
    // and the shift state is not reset here.
    void* CharsetDescriptorFor(const char* source, const char* target)
    {
        return ThreadCache().Get(source, target);
    }

    // Returns the position after the last byte written and adds no terminator. Bad arguments, a
    // missing converter and empty input all return the start of the output, so the caller sees
    // zero bytes and no reason. Lengths are in bytes, and inputUnit is the size of one source
    // unit.
    char* CharsetConvert(const char* source, const char* target, const void* input, size_t inputLength,
                         void* output, size_t outputSize, size_t inputUnit)
    {
        char* out = static_cast<char*>(output);
        if (!source || !target || !input || inputLength == 0 || !output || outputSize == 0 || inputUnit == 0)
            return out;
        const iconv_t descriptor = ThreadCache().Get(source, EffectiveTarget(target));
        if (descriptor == kInvalidDescriptor || !Reset(descriptor))
            return out;
        char* in = const_cast<char*>(static_cast<const char*>(input));
        size_t inLeft = inputLength;
        size_t outLeft = outputSize;
        for (;;)
        {
            // iconv moves the pointers and reduces the counts itself, so after an error they stand
            // at the offending input and the loop can go on from there.
            if (iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            {
                FlushShift(descriptor, &out, &outLeft);
                break;
            }
            // Only an invalid sequence is skipped; a full buffer or a cut-off sequence at the end
            // stops the loop. Take the bytes 61 FF 62 as UTF-8 with unit 1: 61 is converted, FF
            // fails with 2 bytes left and is skipped, and 62 follows, giving "ab". If the bad unit
            // is the last one, nothing remains to convert.
            if (errno != EILSEQ || inLeft <= inputUnit)
                break;
            in += inputUnit;
            inLeft -= inputUnit;
        }
        return out;
    }

    // Returns the number of bytes written or a CHARSET_E code. Callers in this code take any
    // result above zero as a byte count, so the codes must not be positive.
    int64_t CharsetConvertEx(const char* source, const char* target, const void* input, size_t inputLength,
                             void* output, size_t outputSize, size_t inputUnit, char replacement,
                             int* usedReplacement)
    {
        // Cleared before the argument checks, so the flag is defined on every return.
        if (usedReplacement)
            *usedReplacement = 0;
        if (!source || !target || !input || inputLength == 0 || !output || outputSize == 0 || inputUnit == 0)
            return CHARSET_E_ARGUMENT;
        if (inputLength > INT_MAX || outputSize > INT_MAX)
            return CHARSET_E_TOO_LARGE;
        const iconv_t descriptor = ThreadCache().Get(source, EffectiveTarget(target));
        if (descriptor == kInvalidDescriptor || !Reset(descriptor))
            return CHARSET_E_NO_CONVERTER;
        char* in = const_cast<char*>(static_cast<const char*>(input));
        size_t inLeft = inputLength;
        char* start = static_cast<char*>(output);
        char* out = start;
        size_t outLeft = outputSize;
        for (;;)
        {
            if (iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            {
                FlushShift(descriptor, &out, &outLeft);
                break;
            }
            switch (errno)
            {
                // The output may already hold converted text when an error is returned, and its
                // length is not reported.
                case E2BIG:
                    return CHARSET_E_OUTPUT_FULL;
                case EINVAL:
                    return CHARSET_E_INCOMPLETE;
                case EILSEQ:
                    break;
                default:
                    return CHARSET_E_OTHER;
            }
            // Set for each rejected sequence, even if no replacement is written. Utf16ToCodePage
            // depends on this to notice lost characters when it passes 0 as the replacement.
            if (usedReplacement)
                *usedReplacement = 1;
            // The replacement goes in as one raw byte, which suits byte-oriented targets. In
            // UTF-16 output it would shift all later units by half, and CodePageToUtf16 therefore
            // passes 0.
            if (replacement != 0 && outLeft > 0)
            {
                *out++ = replacement;
                --outLeft;
            }
            if (inLeft <= inputUnit)
                break;
            in += inputUnit;
            inLeft -= inputUnit;
        }
        return out - start;
    }

    // The size counts bytes including the terminator. With size 1 the converter gets no room and
    // returns the start, so the result is an empty string, as it is for null text.
    void Utf16ToLocale(const char16_t* text, char* buffer, size_t size)
    {
        if (size == 0)
            return;
        char* end = buffer;
        if (text)
            end =
                CharsetConvert("UTF-16LE", "", text, LengthOf(text) * sizeof(char16_t), buffer, size - 1, 2);
        *end = '\0';
    }

    // The size counts char16_t units including the terminator: 4 units leave 6 bytes, or 3 units,
    // for text.
    void LocaleToUtf16(const char* text, char16_t* buffer, size_t size)
    {
        if (size == 0)
            return;
        char* end = reinterpret_cast<char*>(buffer);
        if (text)
            end = CharsetConvert("", "UTF-16LE", text, std::strlen(text), buffer,
                                 (size - 1) * sizeof(char16_t), 1);
        // An odd byte count cannot happen for UTF-16 output; round down to be safe.
        const size_t units = static_cast<size_t>(end - reinterpret_cast<char*>(buffer)) / sizeof(char16_t);
        buffer[units] = 0;
    }

    // Covers 31-bit values with up to 6 bytes, as the first UTF-8 definition did, and does not
    // reject surrogates or values above 0x10FFFF. The top bit is ignored: 0x80000041 counts as
    // 0x41 and takes 1 byte.
    size_t Utf8CharLength(uint32_t codePoint)
    {
        codePoint &= 0x7FFFFFFFu;
        if (codePoint < 0x80)
            return 1;
        if (codePoint < 0x800)
            return 2;
        if (codePoint < 0x10000)
            return 3;
        if (codePoint < 0x200000)
            return 4;
        if (codePoint < 0x4000000)
            return 5;
        return 6;
    }

    // Returns 0 and writes nothing if the character does not fit. As no character has length 0,
    // that result is unambiguous.
    size_t Utf8EncodeChar(uint32_t codePoint, char* output, size_t room)
    {
        codePoint &= 0x7FFFFFFFu;
        const size_t length = Utf8CharLength(codePoint);
        if (length > room)
            return 0;
        // Indexed by length. Lengths 0 and 1 never reach it.
        static const unsigned char kLead[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        if (length == 1)
        {
            output[0] = static_cast<char>(codePoint);
            return 1;
        }
        // Fills from the back, six bits at a time. For 0x20AC the length is 3: the last byte is
        // 0x80 | 0x2C = AC, the middle one 0x80 | 0x02 = 82, and the remaining 2 joins the lead to
        // make E2.
        for (size_t i = length - 1; i > 0; --i)
        {
            output[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
            codePoint >>= 6;
        }
        output[0] = static_cast<char>(kLead[length] | codePoint);
        return length;
    }

    // Without an output buffer it returns the bytes needed, terminator included. Otherwise it
    // returns the bytes written, also with the terminator, or 0 if the text does not fit. In that
    // case the whole characters that did fit stay in the buffer, terminated.
    size_t WideToUtf8(const wchar_t* text, char* output, size_t size)
    {
        if (!text)
            return 0;
        if (!output || size == 0)
        {
            size_t needed = 1;
            for (const wchar_t* p = text; *p; ++p)
                needed += Utf8CharLength(static_cast<uint32_t>(*p));
            return needed;
        }
        size_t position = 0;
        for (const wchar_t* p = text; *p; ++p)
        {
            // Keep one byte for the terminator.
            const size_t written =
                Utf8EncodeChar(static_cast<uint32_t>(*p), output + position, size - 1 - position);
            if (written == 0)
            {
                output[position] = '\0';
                return 0;
            }
            position += written;
        }
        output[position] = '\0';
        return position + 1;
    }

    size_t Utf8ToWide(const char* text, wchar_t* output, size_t size)
    {
        if (!text)
            return 0;
        if (!output || size == 0)
        {
            size_t estimate = 1;
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            {
                // Bytes 0x80 to 0xBF continue a character, so only the others are counted. C3 A9
                // is one character and gives 2 with the terminator.
                if (*p < 0x80 || *p > 0xBF)
                    ++estimate;
            }
            return estimate;
        }
        iconv_t descriptor = ThreadCache().Get("UTF8", "UCS-4LE");
        // Tries a second name for the wide format if the converter does not know the first.
        if (descriptor == kInvalidDescriptor)
            descriptor = ThreadCache().Get("UTF8", "WCHAR_T");
        if (descriptor == kInvalidDescriptor || !Reset(descriptor))
            return 0;
        char* in = const_cast<char*>(text);
        size_t inLeft = std::strlen(text);
        char* out = reinterpret_cast<char*>(output);
        size_t outLeft = (size - 1) * sizeof(wchar_t);
        // A single call without skipping: invalid, incomplete or oversized input makes the
        // function return 0. The part converted up to that point is still terminated.
        const bool ok = iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
        const size_t characters =
            static_cast<size_t>(out - reinterpret_cast<char*>(output)) / sizeof(wchar_t);
        output[characters] = L'\0';
        return ok ? characters + 1 : 0;
    }

    // Uses the C library's current locale and not the descriptor cache. Unlike WideToUtf8 and
    // Utf8ToWide, the returned count leaves out the terminator.
    size_t LocaleToWide(const char* text, wchar_t* output, size_t size)
    {
        if (!text || !output || size == 0)
            return 0;
        std::mbstate_t state{};
        const char* source = text;
        const size_t converted = std::mbsrtowcs(output, &source, size, &state);
        if (converted == static_cast<size_t>(-1))
        {
            output[0] = L'\0';
            return 0;
        }
        // A count equal to size means that no terminator was written, so the last character gives
        // way to one. "abcd" with size 3 ends up as "ab" and returns 2.
        if (converted >= size)
        {
            output[size - 1] = L'\0';
            return size - 1;
        }
        return converted;
    }

    // The listed numbers are answered without the table; the rest need a row with a converter. The
    // name is static or table data, so the caller does not free it, and null means unsupported.
    const char* CodePageCharsetName(uint32_t codePage)
    {
        switch (codePage)
        {
            case 0:
                return "";
            case 1:
            case 437:
                return "CP437";
            case 65001:
                return "UTF-8";
            default:
            {
                const CodePageRow* row = RowAt(CodePageIndexByNumber(codePage));
                return row ? row->converter : nullptr;
            }
        }
    }

    uint32_t CodePageIndexByNumber(uint32_t codePage)
    {
        for (uint32_t row = 0; row < kCodePageTableSize; ++row)
        {
            if (kCodePageTable[row].codePage == codePage)
                return row;
        }
        return CODE_PAGE_NOT_FOUND;
    }

    uint32_t CodePageIndexByName(const char* name)
    {
        if (!name)
            return CODE_PAGE_NOT_FOUND;
        for (uint32_t row = 0; row < kCodePageTableSize; ++row)
        {
            const CodePageRow& entry = kCodePageTable[row];
            // The first row with a matching name decides. If it has no converter, the search ends
            // as not found instead of trying later rows.
            if (NameEquals(entry.firstAlias, name) || NameEquals(entry.secondAlias, name) ||
                NameEquals(entry.converter, name))
                return entry.converter ? row : CODE_PAGE_NOT_FOUND;
        }
        return CODE_PAGE_NOT_FOUND;
    }

    // The size and the result count units including the terminator. 0 means failure, with the
    // reason in the layer error.
    size_t CodePageToUtf16(uint32_t row, const char* text, char16_t* output, size_t size)
    {
        if (!text || !output || size == 0)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return 0;
        }
        // Empty text is settled before the row is checked, so it succeeds even for an unsupported
        // row. CharsetConvertEx would reject it as a bad argument.
        if (*text == '\0')
        {
            output[0] = 0;
            return 1;
        }
        const CodePageRow* entry = RowAt(row);
        if (!entry)
        {
            PlatformSetLayerError(PLATFORM_E_CODE_PAGE_NOT_SUPPORTED);
            return 0;
        }
        // With size 1 only the terminator fits. Passing on a room of 0 would come back as an
        // argument error, so this case is reported as a full buffer directly.
        const int64_t written = size > 1
                                    ? CharsetConvertEx(entry->converter, "UTF-16LE", text, std::strlen(text),
                                                       output, (size - 1) * sizeof(char16_t), 1, 0, nullptr)
                                    : CHARSET_E_OUTPUT_FULL;
        if (written > 0)
        {
            const size_t units = static_cast<size_t>(written) / sizeof(char16_t);
            output[units] = 0;
            return units + 1;
        }
        // On failure the caller sees an empty string, even if part of the text had been converted.
        output[0] = 0;
        PlatformSetLayerError(written == CHARSET_E_OUTPUT_FULL ? PLATFORM_E_BUFFER_TOO_SMALL
                                                               : PLATFORM_E_FAILURE);
        return 0;
    }

    size_t Utf16ToCodePage(uint32_t row, const char16_t* text, char* output, size_t size, int useDefault)
    {
        if (!text || !output || size == 0)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return 0;
        }
        if (*text == 0)
        {
            output[0] = '\0';
            return 1;
        }
        const CodePageRow* entry = RowAt(row);
        if (!entry)
        {
            PlatformSetLayerError(PLATFORM_E_CODE_PAGE_NOT_SUPPORTED);
            return 0;
        }
        int unrepresentable = 0;
        // A converter that rejects the middle one of three characters gives "A?B" and a result of
        // 4 with a default character. Without one it leaves "AB" in the buffer and returns 0.
        const int64_t written =
            size > 1 ? CharsetConvertEx("UTF-16LE", entry->converter, text, LengthOf(text) * sizeof(char16_t),
                                        output, size - 1, 2, useDefault ? '?' : 0, &unrepresentable)
                     : CHARSET_E_OUTPUT_FULL;
        if (written > 0 && (useDefault || !unrepresentable))
        {
            output[written] = '\0';
            return static_cast<size_t>(written) + 1;
        }
        if (written > 0)
        {
            // Without a default character one unrepresentable character fails
            // the whole conversion; what was converted stays, terminated.
            output[written] = '\0';
            PlatformSetLayerError(PLATFORM_E_FAILURE);
            return 0;
        }
        output[0] = '\0';
        // A lost character outranks a full buffer if no default is allowed, because a larger
        // buffer would not make the conversion succeed.
        const bool full = written == CHARSET_E_OUTPUT_FULL && (useDefault || !unrepresentable);
        PlatformSetLayerError(full ? PLATFORM_E_BUFFER_TOO_SMALL : PLATFORM_E_FAILURE);
        return 0;
    }

    // A negative length means terminated text, and the terminator is converted and counted with
    // it. With an explicit length no terminator is added. Size 0 asks for the room needed: "abc"
    // gives 4 either way.
    size_t PlatformMultiByteToUtf16(const char* text, int64_t length, char16_t* output, size_t size,
                                    uint32_t codePage)
    {
        if (!text)
            return 0;
        const size_t bytes = length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
        if (size == 0)
            return (length < 0 ? bytes - 1 : bytes) + 1;
        const char* name = CodePageCharsetName(codePage);
        // One byte yields at most one UTF-16 unit here, so as many units as input bytes are
        // demanded up front, even where fewer would do.
        if (!output || size < bytes || !name)
            return 0;
        char* end = CharsetConvert(name, "UTF-16LE", text, bytes, output, size * sizeof(char16_t), 1);
        return static_cast<size_t>(end - reinterpret_cast<char*>(output)) / sizeof(char16_t);
    }

    size_t PlatformUtf16ToMultiByte(const char16_t* text, int64_t length, char* output, size_t size,
                                    uint32_t codePage)
    {
        if (!text)
            return 0;
        const size_t units = length < 0 ? LengthOf(text) + 1 : static_cast<size_t>(length);
        // An estimate in bytes that depends on the current locale's longest character and not on
        // codePage. For 4 units and a longest character of 6 bytes it is 4 * 6 + 32 = 56.
        if (size == 0)
            return units * MB_CUR_MAX + 32;
        const char* name = CodePageCharsetName(codePage);
        if (!output || size < units || !name)
            return 0;
        char* end = CharsetConvert("UTF-16LE", name, text, units * sizeof(char16_t), output, size, 2);
        return static_cast<size_t>(end - output);
    }

    // PLATFORM_E_FAILURE has no case of its own and shares the default result with unknown codes.
    int32_t CodePageErrorToResult(int32_t layerError)
    {
        switch (layerError)
        {
            case PLATFORM_E_INVALID_ARGUMENT:
                return 7010;
            case PLATFORM_E_CODE_PAGE_NOT_SUPPORTED:
                return 7028;
            case PLATFORM_E_BUFFER_TOO_SMALL:
                return 7009;
            default:
                return 7013;
        }
    }

}  // extern "C"

std::string Utf16ToUtf8String(const char16_t* text, int64_t length)
{
    if (!text)
        return {};
    const size_t units = length < 0 ? LengthOf(text) : static_cast<size_t>(length);
    // One UTF-16 unit needs at most 3 bytes in UTF-8, so 16 bytes per unit cannot run out. The
    // string is cut to the true length afterwards.
    return ConvertToString("UTF-16LE", "UTF-8", text, units * sizeof(char16_t), 2, units * 16);
}

std::string Utf16ToLocaleString(const char16_t* text, int64_t length)
{
    if (!text)
        return {};
    const size_t units = length < 0 ? LengthOf(text) : static_cast<size_t>(length);
    return ConvertToString("UTF-16LE", "", text, units * sizeof(char16_t), 2, units * 16);
}

std::string LocaleToUtf8String(const char* text, int64_t length)
{
    if (!text)
        return {};
    const size_t bytes = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    return ConvertToString("", "UTF-8", text, bytes, 1, bytes * 16);
}

std::u16string Utf8ToUtf16String(const char* text, int64_t length)
{
    if (!text)
        return {};
    const size_t bytes = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // UTF-8 never decodes to more units than it has bytes, so this is ample. The two bytes C3 A9
    // get 4 units and the result is cut to 1.
    std::u16string result(bytes * 2, u'\0');
    char* start = reinterpret_cast<char*>(result.data());
    char* end = CharsetConvert("UTF-8", "UTF-16LE", text, bytes, start, result.size() * sizeof(char16_t), 1);
    result.resize(static_cast<size_t>(end - start) / sizeof(char16_t));
    return result;
}

std::string WideToUtf8String(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    // The first pass measures and the second writes. Both counts include the terminator, so the
    // string is one longer than its text until the final resize drops it.
    const size_t needed = WideToUtf8(text, nullptr, 0);
    std::string result(needed, '\0');
    const size_t written = WideToUtf8(text, result.data(), result.size());
    if (written == 0)
        return {};
    result.resize(written - 1);
    return result;
}
