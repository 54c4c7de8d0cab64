/*
 * Renders ASN.1 names as wide text and tests a certificate's subject against a caller's
 * requirement. Text is built by appending: NameToText picks a buffer size, FormatName and
 * FormatRdn walk the tree, and FormatAttributeValue decodes the values, with AppendWide adding the
 * pieces to a terminated buffer. The checks start at CheckSubjectRequirement, which either
 * compares encoded octets or lets NameMatchesAttributes format the subject's values with the same
 * code and look them up in the caller's list.
 */
#include "pki/certificates/DistinguishedName.h"

#include "infrastructure/platform/Charset.h"
#include "pki/certificates/X509Certificate.h"
#include "pki/crypto/Asn1Conversions.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace Brix::Pki
{

namespace
{

constexpr int32_t kInsufficientBuffer = 34;

// One attribute type, matched by the content octets of its OID without tag and length. The first
// octet packs two arcs: 0x55 is 85 = 2 * 40 + 5, so 55 04 03 reads 2.5.4.3.
struct ShortName
{
    uint8_t Oid[10];
    uint8_t Length;
    const wchar_t* Text;
};

const ShortName kShortNames[] = {
    {{0x55, 0x04, 0x03}, 3, L"CN"},
    {{0x55, 0x04, 0x07}, 3, L"L"},
    {{0x55, 0x04, 0x0A}, 3, L"O"},
    {{0x55, 0x04, 0x0B}, 3, L"OU"},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}, 9, L"E"},
    {{0x55, 0x04, 0x06}, 3, L"C"},
    {{0x55, 0x04, 0x08}, 3, L"S"},
    {{0x55, 0x04, 0x09}, 3, L"STREET"},
    {{0x55, 0x04, 0x0C}, 3, L"T"},
    {{0x55, 0x04, 0x2A}, 3, L"G"},
    {{0x55, 0x04, 0x2B}, 3, L"I"},
    {{0x55, 0x04, 0x04}, 3, L"SN"},
    {{0x55, 0x04, 0x05}, 3, L"SERIALNUMBER"},
    {{0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x19}, 10, L"DC"},
    {{0x55, 0x04, 0x0D}, 3, L"Description"},
    {{0x55, 0x04, 0x11}, 3, L"PostalCode"},
    {{0x55, 0x04, 0x12}, 3, L"POBox"},
    {{0x55, 0x04, 0x14}, 3, L"Phone"},
    {{0x55, 0x04, 0x18}, 3, L"X21Address"},
    {{0x55, 0x04, 0x2E}, 3, L"dnQualifier"},
    {{0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x01}, 10, L"UID"},
};

const wchar_t* FindShortName(const ASN1& type) noexcept
{
    for (const ShortName& entry : kShortNames)
    {
        if (type.ContentEquals(static_cast<int64_t>(entry.Length), entry.Oid))
            return entry.Text;
    }
    return nullptr;
}

bool NeedsQuotes(const wchar_t* text) noexcept
{
    const size_t length = std::wcslen(text);
    if (length == 0)
        return false;
    if (text[0] == L' ' || text[length - 1] == L' ')
        return true;
    return std::wcspbrk(text, L",+\"\\<>;") != nullptr;
}

/// Converts `length` octets of multibyte text into a new heap wide text.
wchar_t* ConvertToWide(const uint8_t* octets, size_t length, bool utf8) noexcept
{
    auto* narrow = static_cast<char*>(std::malloc(length + 1));
    // One wide character per octet is the upper bound, as a character takes at least one octet;
    // the extra place holds the terminator.
    auto* wide = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (!narrow || !wide)
    {
        std::free(narrow);
        std::free(wide);
        return nullptr;
    }
    std::memcpy(narrow, octets, length);
    narrow[length] = 0;
    wide[0] = 0;
    const size_t converted =
        utf8 ? Utf8ToWide(narrow, wide, length + 1) : LocaleToWide(narrow, wide, length + 1);
    std::free(narrow);
    if (utf8 && converted == 0)
    {
        std::free(wide);
        return nullptr;
    }
    wide[length] = 0;
    return wide;
}

}  // namespace

int32_t AppendWide(wchar_t* buffer, size_t capacity, const wchar_t* text) noexcept
{
    const size_t length = std::wcslen(buffer);
    const size_t add = std::wcslen(text);
    // Checked before any write, so the text is appended whole or not at all: "CN" plus "=" needs 2
    // + 1 + 1 = 4 places.
    if (length + add + 1 > capacity)
        return kInsufficientBuffer;
    std::wmemcpy(buffer + length, text, add + 1);
    return 0;
}

// A failure may leave part of the value in the buffer, such as the opening quote, so callers have
// to drop the buffer's text.
bool FormatAttributeValue(ASN1& value, wchar_t* buffer, size_t capacity, bool quote) noexcept
{
    const ByteArray& content = value.GetContentView();
    const auto length = static_cast<size_t>(content.Length());
    if (value.GetTag() == 0x1E)
    {
        // Two octets, high one first, make one character: 00 41 gives 0x0041, 'A'. The division
        // ignores an odd last octet.
        const size_t units = length / 2;
        auto* wide = static_cast<wchar_t*>(std::malloc((units + 1) * sizeof(wchar_t)));
        if (!wide)
            return false;
        for (size_t i = 0; i < units; ++i)
            wide[i] = static_cast<wchar_t>((content.At(static_cast<int64_t>(2 * i)) << 8) |
                                           content.At(static_cast<int64_t>(2 * i + 1)));
        wide[units] = 0;
        const bool ok = AppendWide(buffer, capacity, wide) == 0;
        std::free(wide);
        return ok;
    }
    // For tags other than 0x1E, an empty value is written as two quote characters even when
    // `quote` is false, so an expected attribute must spell it that way to match.
    if (length == 0)
        return AppendWide(buffer, capacity, L"\"\"") == 0;
    // Only tag 0x14 (T61String) is converted by the locale; other tags are read as UTF-8, which
    // also covers the ASCII string types.
    wchar_t* wide = ConvertToWide(content.Data(), length, value.GetTag() != 0x14);
    if (!wide)
        return false;
    bool ok;
    if (quote && NeedsQuotes(wide))
        ok = AppendWide(buffer, capacity, L"\"") == 0 && AppendWide(buffer, capacity, wide) == 0 &&
             AppendWide(buffer, capacity, L"\"") == 0;
    else
        ok = AppendWide(buffer, capacity, wide) == 0;
    std::free(wide);
    return ok;
}

bool FormatRdn(wchar_t* buffer, size_t capacity, ASN1& rdn, bool quote) noexcept
{
    const int64_t count = rdn.GetChildCount();
    for (int64_t i = 0; i < count; ++i)
    {
        ASN1* attribute = rdn.GetChild(i);
        if (attribute->GetChildCount() < 2)
            continue;
        const wchar_t* name = FindShortName(*attribute->GetChild(0));
        if (AppendWide(buffer, capacity, name ? name : L"OID.Unknown") != 0 ||
            AppendWide(buffer, capacity, L"=") != 0 ||
            !FormatAttributeValue(*attribute->GetChild(1), buffer, capacity, quote))
            return false;
        if (i + 1 != count && AppendWide(buffer, capacity, L", ") != 0)
            return false;
    }
    return true;
}

bool FormatName(ASN1& name, wchar_t* buffer, size_t capacity, bool reverse) noexcept
{
    if (capacity == 0)
        return false;
    // AppendWide finds the end by the terminator, so the fresh buffer must start as an empty text.
    buffer[0] = 0;
    const int64_t count = name.GetChildCount();
    for (int64_t i = 0; i < count; ++i)
    {
        ASN1* rdn = name.GetChild(reverse ? count - 1 - i : i);
        if (i != 0 && AppendWide(buffer, capacity, L", ") != 0)
            return false;
        if (!FormatRdn(buffer, capacity, *rdn, true))
            return false;
    }
    return true;
}

// Tries 256, 512, 1024, 2048 and 4096 characters. FormatName does not say why it failed, so a
// value that cannot be converted also runs through all five sizes. On entry `*text` must be null
// or come from malloc; the caller owns the new text.
bool NameToText(ASN1& name, wchar_t** text, bool reverse) noexcept
{
    std::free(*text);
    *text = nullptr;
    for (size_t capacity = 256; capacity <= 4096; capacity *= 2)
    {
        auto* buffer = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
        if (!buffer)
            return false;
        if (FormatName(name, buffer, capacity, reverse))
        {
            *text = buffer;
            return true;
        }
        std::free(buffer);
    }
    return false;
}

int32_t FindExpectedAttribute(const SubjectAttributeList& list, const wchar_t* name, const wchar_t* value,
                              int64_t* index) noexcept
{
    int64_t first = -1;
    for (uint32_t i = 0; i < list.Count; ++i)
    {
        const SubjectAttribute& entry = list.Entries[i];
        if (!entry.Name || std::wcscmp(entry.Name, name) != 0)
            continue;
        // The search goes on after a differing value, since a name may be listed more than once:
        // with OU=A and OU=B listed, value B yields 7 with index 1, while value C yields 4 with
        // index 0.
        if (first < 0)
            first = i;
        if (entry.Value && std::wcscmp(entry.Value, value) == 0)
        {
            *index = i;
            return 7;
        }
    }
    *index = first;
    return first < 0 ? 0 : 4;
}

// Gives each listed entry a status slot, fills the slots while walking the subject, and judges
// them afterwards. With CN=a and O=b listed, a subject CN=a, O=b gives 7, one with C=c besides
// gives 6, and one without O gives 4.
int32_t NameMatchesAttributes(ASN1* name, const SubjectAttributeList* list) noexcept
{
    if (!name || !list || list->Count == 0 || name->GetChildCount() == 0)
        return 1;
    constexpr size_t kValueCapacity = 512;
    // Zeroed slots stand for entries that no subject attribute has reached; the final loop counts
    // them as missing.
    auto* status = static_cast<int32_t*>(std::calloc(list->Count, sizeof(int32_t)));
    auto* value = static_cast<wchar_t*>(std::malloc(kValueCapacity * sizeof(wchar_t)));
    struct Cleanup
    {
        void* a;
        void* b;
        ~Cleanup()
        {
            std::free(a);
            std::free(b);
        }
    } cleanup{status, value};
    if (!status || !value)
        return 3;
    bool extra = false;
    const int64_t count = name->GetChildCount();
    for (int64_t i = 0; i < count; ++i)
    {
        ASN1* rdn = name->GetChild(i);
        if (rdn->GetChildCount() < 1 || rdn->GetChild(0)->GetChildCount() < 2)
            return 2;
        ASN1* attribute = rdn->GetChild(0);
        wchar_t* oidText = nullptr;
        const wchar_t* attributeName = FindShortName(*attribute->GetChild(0));
        if (!attributeName)
        {
            if (!OidToWideString(*attribute->GetChild(0), &oidText))
                return 2;
            // Borrowed from oidText, which therefore stays allocated until the lookup is done.
            attributeName = oidText;
        }
        value[0] = 0;
        if (!FormatAttributeValue(*attribute->GetChild(1), value, kValueCapacity, false))
        {
            std::free(oidText);
            return 2;
        }
        int64_t index = -1;
        const int32_t found = FindExpectedAttribute(*list, attributeName, value, &index);
        std::free(oidText);
        if (found == 0)
            extra = true;
        else
            status[index] = found;
    }
    for (uint32_t i = 0; i < list->Count; ++i)
    {
        if (status[i] != 7)
            return 4;
    }
    return extra ? 6 : 7;
}

bool MatchesEncodedSubject(X509Certificate& certificate, const EncodedSubjectList* list) noexcept
{
    if (!list || list->Count == 0)
        return false;
    const ByteArray& subject = certificate.GetSubject().GetEncoded();
    for (uint32_t i = 0; i < list->Count; ++i)
    {
        // Compares the whole encoding octet by octet, so the same name in another string type or
        // letter case does not match. An empty encoding matches no entry.
        if (!subject.IsEmpty() && subject.Equals(list->Entries[i].Length, list->Entries[i].Bytes))
            return true;
    }
    return false;
}

// Kind decides what Data is cast to, so the two must agree. A null requirement or null Data gives
// 3; with Data set, an unknown kind, an unreadable subject and a failed allocation in the
// attribute check come out as 1.
int32_t CheckSubjectRequirement(X509Certificate& certificate, const SubjectRequirement* requirement) noexcept
{
    if (!requirement)
        return 3;
    if (requirement->Kind == 1)
    {
        if (!requirement->Data)
            return 3;
        return MatchesEncodedSubject(certificate, static_cast<const EncodedSubjectList*>(requirement->Data))
                   ? 2
                   : 1;
    }
    if (!requirement->Data)
        return 3;
    const auto* list = static_cast<const SubjectAttributeList*>(requirement->Data);
    if (requirement->Kind == 2)
        return NameMatchesAttributes(&certificate.GetSubject(), list) == 7 ? 2 : 1;
    if (requirement->Kind == 3)
    {
        const int32_t result = NameMatchesAttributes(&certificate.GetSubject(), list);
        return result == 6 || result == 7 ? 2 : 1;
    }
    return 1;
}

}  // namespace Brix::Pki
