/*
 * Produces JSON text in one forward pass, with a state byte per open container deciding on commas,
 * keys and quoting. Each value runs through BeginValue, its text and EndValue; raw mode set for a
 * value ends with that EndValue. Writes end in Check, which turns a failed stream into an
 * exception.
 */
#include "infrastructure/json/StreamEx2T.h"

#include <iomanip>
#include <new>

namespace varnjson::writerimpl
{

template <typename CharT, bool Wide>
StreamEx1T<CharT, Wide>::StreamEx1T()
{
    this->fill(static_cast<CharT>('0'));
    // Seventeen significant digits are enough for a double to read back as the same value.
    this->precision(17);
}

template <typename CharT, bool Wide>
void StreamEx1T<CharT, Wide>::Check()
{
    m_written = true;
    if (this->fail())
        throw std::bad_alloc();
}

template <typename CharT, bool Wide>
void StreamEx2T<CharT, Wide>::WriteRaw(const CharT* text)
{
    *this << text;
    this->Check();
}

template <typename CharT, bool Wide>
void StreamEx2T<CharT, Wide>::WriteString(const CharT* text, long length)
{
    const unsigned char* level = Current();
    // With a given length a zero byte is ordinary data and gets escaped; only a negative length
    // makes it the end.
    const auto end = [&](long i) { return length < 0 ? text[i] == 0 : i >= length; };
    if ((*level & kRaw) && !(*level & kKey))
    {
        long n = 0;
        while (!end(n))
            ++n;
        this->write(text, n);
        this->Check();
        return;
    }

    this->put('"');
    // Unescaped characters are written in runs. For ab"c the quote at index 2 flushes "ab",
    // runStart becomes 3, and the final write adds "c".
    long runStart = 0;
    long i = 0;
    for (; !end(i); ++i)
    {
        // Without the unsigned conversion, bytes from 0x80 up could be negative where char is
        // signed and be taken for control characters.
        const auto byte = static_cast<std::make_unsigned_t<CharT>>(text[i]);
        const char* escape = nullptr;
        switch (byte)
        {
            case '\b':
                escape = "\\b";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            default:
                if (byte >= 0x20)
                    continue;  // copied with its run; bytes of 0x80 and above unchanged
        }
        this->write(text + runStart, i - runStart);
        runStart = i + 1;
        // The stream is set back to decimal after the escape, because callers write their numbers
        // through it too.
        if (escape)
            *this << escape;
        else
            *this << "\\u" << std::hex << std::nouppercase << std::setw(4) << static_cast<unsigned>(byte)
                  << std::dec;
    }
    this->write(text + runStart, i - runStart);
    this->put('"');
    this->Check();
}

template <typename CharT, bool Wide>
void StreamEx2T<CharT, Wide>::WriteKey(const CharT* key)
{
    if (m_pretty)
    {
        this->put('\n');
        *this << m_indentation;
    }
    *Current() |= kKey;
    // The key flag overrides raw mode, so a key stays quoted even when its value is raw.
    WriteString(key, -1);
    *Current() &= static_cast<unsigned char>(~kKey);
    this->put(':');
    this->Check();
}

template <typename CharT, bool Wide>
void StreamEx2T<CharT, Wide>::BeginValue(const CharT* key)
{
    const unsigned char* level = Current();
    if (*level & kHasElement)
    {
        this->put(',');
        this->Check();
    }
    // A key passed inside an array or at top level is ignored.
    if ((*level & kKindMask) == kObject && key)
        WriteKey(key);
}

template <typename CharT, bool Wide>
void StreamEx2T<CharT, Wide>::EndValue()
{
    unsigned char* level = Current();
    *level = static_cast<unsigned char>((*level | kHasElement) & ~kRaw);
}

template <typename CharT, bool Wide>
void StreamEx2T<CharT, Wide>::SetRawValue()
{
    *Current() |= kRaw;
}

template <typename CharT, bool Wide>
void StreamEx2T<CharT, Wide>::PushLevel(unsigned char kind)
{
    *Current() |= kHasElement;
    // The enclosing level is marked before this push, since Current() refers to the new level
    // afterwards.
    m_levels.push_back(static_cast<unsigned char>(kind & kKindMask));
    m_indentation.push_back(static_cast<CharT>(' '));
}

template <typename CharT, bool Wide>
void StreamEx2T<CharT, Wide>::PopLevel()
{
    if (!m_levels.empty())
        m_levels.pop_back();
    if (!m_indentation.empty())
        m_indentation.pop_back();
}

template class StreamEx1T<char, false>;
template class StreamEx2T<char, false>;

}  // namespace varnjson::writerimpl
