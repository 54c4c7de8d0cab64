/*
 * Turns GeneralName elements into a type number and a heap text, and decides whether a host name
 * is covered by such an entry. DecodeGeneralNames fills an array of owned entries through
 * GeneralName::Decode, and DestroyGeneralNames has to release them, also after a failed decode.
 * Matches picks the comparison by type: MatchDnsPattern for DNS names, address octets for IP
 * addresses, exact text for the rest.
 */
#include "pki/certificates/GeneralName.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Brix::Pki
{

namespace
{

char FoldCase(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const char* a, const char* b) noexcept
{
    for (; *a && *b; ++a, ++b)
    {
        if (FoldCase(*a) != FoldCase(*b))
            return false;
    }
    return *a == *b;
}

/// The 4 or 16 address octets of an IP address text; 0 when it is none.
size_t ParseIpAddress(const char* text, unsigned char (&octets)[16]) noexcept
{
    if (inet_pton(AF_INET, text, octets) == 1)
        return 4;
    if (inet_pton(AF_INET6, text, octets) == 1)
        return 16;
    return 0;
}

char* CopyText(const unsigned char* bytes, size_t length) noexcept
{
    auto* text = static_cast<char*>(std::malloc(length + 1));
    if (!text)
        return nullptr;
    std::memcpy(text, bytes, length);
    text[length] = 0;
    return text;
}

}  // namespace

GeneralName::~GeneralName()
{
    std::free(m_text);
}

bool GeneralName::Decode(ASN1& element) noexcept
{
    const ByteArray& content = element.GetContentView();
    const auto length = static_cast<size_t>(content.Length());
    char* text = nullptr;
    // The tags are 0x80 plus the choice number, so 0x82 is choice 2, a DNS name.
    switch (element.GetTag())
    {
        case 0x81:
        case 0x82:
        case 0x86:
            m_type = element.GetTag() == 0x81 ? kRfc822Name : (element.GetTag() == 0x82 ? kDnsName : kUri);
            if (length == 0)
                return false;
            text = CopyText(content.Data(), length);
            break;
        case 0x87:
        {
            m_type = kIpAddress;
            // Eight groups of four digits, seven colons and the terminator fill exactly 8 * 4 + 7
            // + 1 = 40 places.
            char area[40] = {};
            const unsigned char* o = content.Data();
            if (length == 4)
                std::snprintf(area, sizeof area, "%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
            else if (length == 16)
                std::snprintf(area, sizeof area, "%04x:%04x:%04x:%04x:%04x:%04x:%04x:%04x",
                              (o[0] << 8) | o[1], (o[2] << 8) | o[3], (o[4] << 8) | o[5], (o[6] << 8) | o[7],
                              (o[8] << 8) | o[9], (o[10] << 8) | o[11], (o[12] << 8) | o[13],
                              (o[14] << 8) | o[15]);
            else
                return false;
            if (area[0] == 0)
                return false;
            text = CopyText(reinterpret_cast<const unsigned char*>(area), std::strlen(area));
            break;
        }
        default:
            return false;
    }
    if (!text)
        return false;
    // Released only once the new text exists, so a failed decode keeps the earlier text.
    std::free(m_text);
    m_text = text;
    return true;
}

bool GeneralName::Matches(const char* name) const noexcept
{
    if (!name || !m_text)
        return false;
    if (m_type == kDnsName)
        return MatchDnsPattern(name, m_text);
    if (m_type == kIpAddress)
    {
        unsigned char host[16];
        unsigned char own[16];
        const size_t hostLength = ParseIpAddress(name, host);
        const size_t ownLength = ParseIpAddress(m_text, own);
        // Octets are compared because one IPv6 address has several spellings: a shortened host
        // text still equals the full form that Decode writes. If either text is no address, the
        // exact comparison below decides.
        if (hostLength != 0 && ownLength != 0)
            return hostLength == ownLength && std::memcmp(host, own, hostLength) == 0;
    }
    return std::strcmp(name, m_text) == 0;
}

bool DecodeGeneralNames(GeneralNameArray& names, ASN1& element) noexcept
{
    if (element.GetContentView().IsEmpty())
        return false;
    const int64_t count = element.GetChildCount();
    for (int64_t i = 0; i < count; ++i)
    {
        auto* name = new (std::nothrow) GeneralName();
        if (!name)
            return false;
        if (!name->Decode(*element.GetChild(i)) || !names.Add(name))
        {
            // The entry is not in the array, so it is freed here; earlier entries stay for the
            // caller to destroy.
            delete name;
            return false;
        }
    }
    return true;
}

void DestroyGeneralNames(GeneralNameArray& names) noexcept
{
    for (int64_t i = 0; i < names.GetSize(); ++i)
        delete names[i];
    // Drops the dangling pointers, so a second call finds nothing to delete.
    names.SetSize(0);
}

bool IsValidDnsPattern(const char* pattern) noexcept
{
    if (!pattern || !*pattern || *pattern == '.')
        return false;
    const char* rest = pattern + 1;
    if (*pattern == '*')
    {
        if (pattern[1] != '.')
            return false;
        // Moves past the dot after the wildcard so that it does not count as the required one:
        // "*.c" is refused, while "*.b.c" passes on its second dot.
        rest = pattern + 2;
    }
    bool dotSeen = false;
    for (const char* p = pattern + 1; *p; ++p)
    {
        if (*p == '*')
            return false;
        if (*p == '.' && (p[1] == '.' || p[1] == 0))
            return false;
        if (*p == '.' && p >= rest)
            dotSeen = true;
    }
    return dotSeen;
}

bool MatchDnsPattern(const char* name, const char* pattern) noexcept
{
    if (!name || !pattern)
        return false;
    if (!IsValidDnsPattern(pattern))
    {
        // A single-label entry (a host such as "localhost") matches only itself.
        if (!*pattern || std::strchr(pattern, '.') || std::strchr(pattern, '*'))
            return false;
        return EqualIgnoringCase(name, pattern);
    }
    const char* n = name;
    for (const char* p = pattern; *p; ++p)
    {
        if (*p == '*')
        {
            if (*n == '.' || *n == 0)
                return false;
            // The wildcard takes one label and stops at its dot. For "*.b.c" the name "a.b.c"
            // matches, but in "x.a.b.c" it takes "x" and then 'b' meets 'a'.
            while (*n && *n != '.')
                ++n;
            continue;
        }
        // At the end of the name *n is zero and differs from the pattern character, which ends the
        // match before n passes the terminator.
        if (FoldCase(*p) != FoldCase(*n))
            return false;
        ++n;
    }
    return *n == 0;
}

}  // namespace Brix::Pki
