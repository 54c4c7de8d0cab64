#pragma once
// Text form of certificate names (RDNs with short attribute names, quoted
// values) and the subject checks that callers of signature verification ask
// for: exact encoded subjects, or attribute values the subject must carry.

#include "pki/crypto/Asn1.h"

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

class X509Certificate;

/// Kind 1: the subject's encoding equals one of an EncodedSubjectList;
/// kind 2: the subject carries exactly the attributes of a
/// SubjectAttributeList; kind 3: at least those attributes.
struct SubjectRequirement
{
    int32_t Kind;
    const void* Data;
};

struct EncodedSubject
{
    const uint8_t* Bytes;
    int64_t Length;
};

struct EncodedSubjectList
{
    uint32_t Count;
    const EncodedSubject* Entries;
};

struct SubjectAttribute
{
    const wchar_t* Name;  ///< short name of the table, or the dotted OID text
    const wchar_t* Value;
};

struct SubjectAttributeList
{
    uint32_t Count;
    const SubjectAttribute* Entries;
};

/// 0 after appending; 34 (buffer too small) when length + text + 1 exceeds
/// the capacity, leaving the buffer unchanged.
int32_t AppendWide(wchar_t* buffer, size_t capacity, const wchar_t* text) noexcept;
/// Appends a value's text (BMPString, T61String or UTF-8 forms); with `quote`
/// a value holding , + " \ < > ; or a leading or trailing space is put
/// between double quotes.
bool FormatAttributeValue(ASN1& value, wchar_t* buffer, size_t capacity, bool quote) noexcept;
bool FormatRdn(wchar_t* buffer, size_t capacity, ASN1& rdn, bool quote) noexcept;
/// The whole name, RDNs separated by ", ", in encoding order or reversed.
bool FormatName(ASN1& name, wchar_t* buffer, size_t capacity, bool reverse) noexcept;
/// Replaces `*text` by a new heap text of the name (up to 4095 characters);
/// on failure `*text` is freed and null.
bool NameToText(ASN1& name, wchar_t** text, bool reverse) noexcept;

/// 7 when an entry with `name` has `value`, 4 when the first entry with
/// `name` has another value (its index goes to `index` in both cases), 0
/// with index -1 when no entry has the name.
int32_t FindExpectedAttribute(const SubjectAttributeList& list, const wchar_t* name, const wchar_t* value,
                              int64_t* index) noexcept;
/// 1 nothing to compare, 2 an RDN cannot be read, 3 no memory, 4 a listed
/// attribute is missing or differs, 6 all listed attributes match and others
/// are present, 7 exactly the listed attributes.
int32_t NameMatchesAttributes(ASN1* name, const SubjectAttributeList* list) noexcept;
bool MatchesEncodedSubject(X509Certificate& certificate, const EncodedSubjectList* list) noexcept;
/// 1 does not match, 2 matches, 3 the requirement cannot be used.
int32_t CheckSubjectRequirement(X509Certificate& certificate, const SubjectRequirement* requirement) noexcept;

}  // namespace Brix::Pki
