/*
 * Converts element contents to plain values: object identifiers to and from dotted text, and time
 * strings to Unix seconds. The text conversions share one arc walker and one writer and run them
 * twice, first with a null buffer to measure, then to fill storage of that size. The way back
 * splits dotted text, encodes arc by arc and puts a header in front. Time parsing picks a pattern
 * by content length, reads the digit fields, checks their ranges and applies the zone offset last.
 */
#include "pki/crypto/Asn1Conversions.h"

#include "infrastructure/platform/Time.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace Brix::Pki
{

namespace
{

// Walks the arcs of an OBJECT IDENTIFIER content, handing each to `emit`
// (the first two come from the first octet). `strict` refuses non-minimal
// arcs, arcs beyond 32 bits and a truncated last arc; without it an
// unfinished last arc is dropped.
template <class Emit>
bool WalkArcs(const ByteArray& content, bool strict, Emit&& emit)
{
    const int64_t length = content.Length();
    if (length == 0)
        return false;
    const uint8_t* bytes = content.Data();
    const uint32_t first = bytes[0];
    // The first octet packs two arcs as 40 * first + second: 0x2A is 42, giving 1 and 2. From 120
    // on, dividing by 40 would give 3 or more, so the first arc is held at 2 and the rest goes to
    // the second: 120 gives 2 and 40.
    if (first < 120)
    {
        if (!emit(first / 40, true) || !emit(first % 40, false))
            return false;
    }
    else if (!emit(2, true) || !emit((first - 80) % 256, false))
    {
        return false;
    }
    uint32_t arc = 0;
    bool inArc = false;
    for (int64_t i = 1; i < length; ++i)
    {
        const uint8_t byte = bytes[i];
        if (strict)
        {
            // A leading 0x80 adds only zero bits, so the arc would have a shorter form.
            if (!inArc && byte == 0x80)
                return false;
            // The shift below adds 7 bits, so an arc of more than 25 bits would lose its top bits
            // in 32.
            if (arc > 0x1FFFFFF)
                return false;
        }
        // Seven bits per octet, highest group first, with the top bit set while more follow: 86 48
        // gives 6 << 7 | 0x48 = 840.
        arc = arc << 7 | (byte & 0x7F);
        inArc = true;
        if ((byte & 0x80) == 0)
        {
            if (!emit(arc, false))
                return false;
            arc = 0;
            inArc = false;
        }
    }
    return !(strict && inArc);
}

// Appends formatted arcs to a character buffer of `capacity` characters
// (counting only when the buffer is null).
template <class Char>
struct ArcWriter
{
    // May be null; `used` then still advances, which is how the length is measured.
    Char* buffer;
    size_t capacity;
    size_t used = 0;

    bool Append(uint32_t arc, bool first)
    {
        char piece[100];
        const int written = std::snprintf(piece, sizeof piece, first ? "%u" : ".%u", arc);
        if (written < 0)
            return false;
        for (int i = 0; i < written; ++i, ++used)
        {
            if (buffer)
            {
                // One place is kept back for the terminator that WriteOidText adds after the last
                // arc.
                if (used + 1 >= capacity)
                    return false;
                buffer[used] = static_cast<Char>(piece[i]);
            }
        }
        return true;
    }
};

// On entry `size` holds the buffer's capacity. It is overwritten only in the counting call, with
// the length excluding the terminator; a filling call leaves it alone.
template <class Char>
bool WriteOidText(const ASN1& element, Char* buffer, size_t* size, bool strict)
{
    if (!size)
        return false;
    ArcWriter<Char> writer{buffer, *size};
    if (buffer && *size == 0)
        return false;
    if (!WalkArcs(element.GetContentView(), strict,
                  [&](uint32_t arc, bool first) { return writer.Append(arc, first); }))
        return false;
    if (buffer)
        buffer[writer.used] = 0;
    else
        *size = writer.used;
    return true;
}

}  // namespace

bool Asn1IntegerToInt(const ASN1& element, int32_t* value)
{
    return element.GetInteger(value);
}

bool OidToText(const ASN1& element, char* buffer, size_t* size)
{
    return WriteOidText(element, buffer, size, true);
}

// Not strict, unlike OidToText: a content with a padded or unfinished arc still gives text here.
bool OidToWideText(const ASN1& element, wchar_t* buffer, size_t* size)
{
    return WriteOidText(element, buffer, size, false);
}

bool OidToOidString(const ASN1& element, OidString& text)
{
    size_t length = 0;
    if (!OidToText(element, nullptr, &length) || !text.Reserve(length + 1))
        return false;
    size_t capacity = text.GetCapacity();
    return OidToText(element, text.GetText(), &capacity);
}

// On success the caller owns the malloc block in `text` and releases it with free. The previous
// pointer is freed, so on entry it must be null or come from malloc.
bool OidToWideString(const ASN1& element, wchar_t** text)
{
    if (!text)
        return false;
    size_t length = 0;
    if (!OidToWideText(element, nullptr, &length))
        return false;
    auto* fresh = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (!fresh)
        return false;
    size_t capacity = length + 1;
    if (!OidToWideText(element, fresh, &capacity))
    {
        std::free(fresh);
        return false;
    }
    // Replaced only once the new text is complete, so a failure leaves the caller's old string
    // intact.
    std::free(*text);
    *text = fresh;
    return true;
}

// Groups of seven bits are collected lowest first and written in reverse, with the top bit on all
// but the last: 840 gives groups 48 and 06, written as 86 48. Values are limited to 31 bits, so
// five groups are enough.
bool EncodeOidArc(int64_t value, ByteArray& output)
{
    if (value < 0 || value > INT32_MAX)
        return false;
    uint8_t groups[5];
    int count = 0;
    // The body runs at least once, so arc 0 still produces the single octet 00.
    do
    {
        groups[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value > 0);
    uint8_t encoded[5];
    for (int i = 0; i < count; ++i)
        encoded[i] = static_cast<uint8_t>(groups[count - 1 - i] | (i + 1 < count ? 0x80 : 0));
    return output.Assign(count, encoded);
}

bool ParseDecimalInt64(const char* text, int64_t* value)
{
    if (!text || !value)
        return false;
    // strtoll sets errno only on failure, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    const long long parsed = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE)
        return false;
    *value = parsed;
    return true;
}

bool ParseDecimalByte(const char* text, uint8_t* value)
{
    if (!text || !value)
        return false;
    errno = 0;
    const unsigned long parsed = std::strtoul(text, nullptr, 10);
    if (errno == ERANGE || parsed > 255)
        return false;
    *value = static_cast<uint8_t>(parsed);
    return true;
}

// Builds the complete element in the short length form: 1.2.840 becomes 06 03 2A 86 48. Text of
// two characters or fewer cannot hold two arcs and a dot.
bool OidTextToDer(const char* text, ByteArray& output)
{
    if (!text || std::strlen(text) <= 2)
        return false;
    // The arcs, split at runs of dots.
    const char* arcs[130];
    char copy[512];
    const size_t textLength = std::strlen(text);
    if (textLength >= sizeof copy)
        return false;
    // The split writes zeros over the dots, so it works on a local copy; the check above leaves
    // room for the terminator.
    std::memcpy(copy, text, textLength + 1);
    int count = 0;
    for (char* at = copy; *at;)
    {
        while (*at == '.')
            *at++ = 0;
        if (!*at)
            break;
        // Checked before the store, so the array is never written past its 130 entries.
        if (count == 130)
            return false;
        arcs[count++] = at;
        while (*at && *at != '.')
            ++at;
    }
    if (count < 2)
        return false;
    uint8_t first = 0;
    uint8_t second = 0;
    if (!ParseDecimalByte(arcs[0], &first) || !ParseDecimalByte(arcs[1], &second))
        return false;
    uint8_t content[127];
    int64_t length = 0;
    content[length++] = static_cast<uint8_t>(first * 40 + second);
    for (int i = 2; i < count; ++i)
    {
        // The 125-octet limit keeps the content inside its array and the length below 128, where
        // one length octet is enough.
        int64_t arc = 0;
        ByteArray encoded;
        if (!ParseDecimalInt64(arcs[i], &arc) || !EncodeOidArc(arc, encoded) ||
            length + encoded.Length() > 125)
            return false;
        std::memcpy(content + length, encoded.Data(), static_cast<size_t>(encoded.Length()));
        length += encoded.Length();
    }
    uint8_t der[2 + sizeof content];
    der[0] = 0x06;
    der[1] = static_cast<uint8_t>(length);
    std::memcpy(der + 2, content, static_cast<size_t>(length));
    return output.Assign(2 + length, der);
}

namespace
{

struct TimeField
{
    char letter;
    // Stays -1 when the pattern lacks the field, as for seconds in the 11-character form.
    int position = -1;
    int width = 0;
};

// Reads `width` digits at `position`; false unless all are digits.
bool ReadDigits(const char* text, int position, int width, int* value)
{
    int result = 0;
    for (int i = 0; i < width; ++i)
    {
        const char c = text[position + i];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

// Digits are read at the positions the pattern gives, and the result is stored only when the
// checks have passed. For 240101120000+0200 the clock reads 12:00, the offset is 7200 seconds, and
// the result is 10:00 UTC.
bool Asn1TimeToUnixSeconds(const ASN1& element, int64_t* seconds)
{
    if (!seconds)
        return false;
    const ByteArray& content = element.GetContentView();
    // Zero-filled and longer than any accepted content, so scans past the last character stop at a
    // terminator.
    char text[32] = {};
    if (content.Length() >= static_cast<int64_t>(sizeof text) ||
        content.CopyToCString(text, sizeof text) == 0)
        return false;
    const char* pattern = nullptr;
    switch (content.Length())
    {
        case 11:
            pattern = "yyMMddHHmmZ";
            break;
        case 13:
        // Seventeen characters leave five after the seconds, enough for a numeric offset such as
        // +0200 or for a fraction and Z such as .123Z.
        case 17:
            pattern = "yyMMddHHmmssZ";
            break;
        case 15:
            pattern = "yyyyMMddHHmmssZ";
            break;
        default:
            return false;
    }
    TimeField fields[7] = {{'y'}, {'M'}, {'d'}, {'H'}, {'m'}, {'s'}, {'Z'}};
    // Turns each run of equal letters into a position and a width. Case matters: M is the month
    // and m the minute. A letter that comes back after its run has ended is refused.
    for (int i = 0; pattern[i];)
    {
        TimeField* field = nullptr;
        for (TimeField& candidate : fields)
            if (candidate.letter == pattern[i])
                field = &candidate;
        if (!field || field->position >= 0)
            return false;
        field->position = i;
        while (pattern[i] == field->letter)
        {
            ++field->width;
            ++i;
        }
    }
    int values[6] = {0, 0, 0, 0, 0, 0};
    // Fields the pattern lacks keep the value 0, so a time without seconds means second 0.
    for (int f = 0; f < 6; ++f)
        if (fields[f].position >= 0 && !ReadDigits(text, fields[f].position, fields[f].width, &values[f]))
            return false;
    int year = values[0];
    if (fields[0].width == 2)
        year += year <= 50 ? 2000 : 1900;
    const int month = values[1], day = values[2], hour = values[3], minute = values[4], second = values[5];
    // The month must be in range before it indexes the table of days below.
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59)
        return false;

    int zone = fields[6].position;
    // A fraction is checked and stepped over but not added to the result: in .123Z the three
    // digits move `zone` on by 4, to the Z. Values above 999 are refused.
    if (fields[5].position >= 0 && (text[zone] == '.' || text[zone] == ','))
    {
        int digits = 0;
        int64_t fraction = 0;
        while (digits < 10 && text[zone + 1 + digits] >= '0' && text[zone + 1 + digits] <= '9')
        {
            fraction = fraction * 10 + (text[zone + 1 + digits] - '0');
            ++digits;
        }
        if (digits > 0 && fraction > 999)
            return false;
        zone += 1 + digits;
    }
    int offsetSeconds = 0;
    const char designator = text[zone];
    if (designator == '+' || designator == '-')
    {
        int hours = 0;
        int minutes = 0;
        if (!ReadDigits(text, zone + 1, 2, &hours) || hours > 24)
            return false;
        // Minutes are optional: ReadDigits stores nothing when it fails, so +02 alone keeps 0
        // minutes.
        if (ReadDigits(text, zone + 3, 2, &minutes) && minutes >= 60)
            return false;
        offsetSeconds = hours * 3600 + minutes * 60;
        if (designator == '-')
            offsetSeconds = -offsetSeconds;
    }
    else if (designator != 'Z')
    {
        return false;
    }

    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The day was only checked against 31 so far. February gets 29 days in 2000 and 2024 but 28 in
    // 2100.
    const int monthDays = month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
    if (day > monthDays || year > 3000)
        return false;
    PlatformBrokenDownTime record = {};
    record.second = second;
    record.minute = minute;
    record.hour = hour;
    record.dayOfMonth = day;
    // The record counts months from 0 and years from 1900, so March 2024 is stored as 2 and 124.
    record.month = month - 1;
    record.year = year - 1900;
    int64_t unixTime = 0;
    if (PlatformMakeUtcTime(&record, &unixTime) != 0)
        return false;
    *seconds = unixTime - offsetSeconds;
    return true;
}

}  // namespace Brix::Pki
