#pragma once
// GeneralName entries of certificate extensions (e-mail, DNS name, URI and IP
// address forms) and the host-name match of a certificate against a host.

#include "pki/crypto/ArrayNoThrow.h"
#include "pki/crypto/Asn1.h"

#include <cstdint>

namespace Brix::Pki
{

class GeneralName
{
public:
    /// The GeneralName choice numbers that are read.
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kRfc822Name = 1;
    static constexpr int32_t kDnsName = 2;
    static constexpr int32_t kUri = 6;
    static constexpr int32_t kIpAddress = 7;

    GeneralName() noexcept = default;
    GeneralName(const GeneralName&) = delete;
    GeneralName& operator=(const GeneralName&) = delete;
    ~GeneralName();

    /// Reads one GeneralName choice; false for empty content, an IP address
    /// that is neither 4 nor 16 octets and every other choice. The type is set
    /// for the four read choices even when the text cannot be made.
    bool Decode(ASN1& element) noexcept;
    int32_t GetType() const noexcept { return m_type; }
    /// The zero-terminated text; null before a successful decode.
    const char* GetText() const noexcept { return m_text; }
    /// Whether `name` is covered by this entry: a DNS name by MatchDnsPattern,
    /// an IP address entry by address equality when `name` is an IP address,
    /// every other entry by exact text equality.
    bool Matches(const char* name) const noexcept;

private:
    int32_t m_type = kNone;
    char* m_text = nullptr;
};

using GeneralNameArray = CArrayNoThrow<GeneralName*, GeneralName* const&>;

/// Appends one GeneralName per child of `element`; false for empty content or
/// a child that does not decode (names already appended stay).
bool DecodeGeneralNames(GeneralNameArray& names, ASN1& element) noexcept;
/// Deletes every entry and frees the array storage.
void DestroyGeneralNames(GeneralNameArray& names) noexcept;

/// A DNS pattern: no leading, trailing or doubled dot, a '*' only as the
/// whole left-most label, and at least two labels after a wildcard.
bool IsValidDnsPattern(const char* pattern) noexcept;
/// Host name against a DNS name entry, without regard to ASCII letter case.
/// A valid pattern's '*' stands for one whole non-empty label; a name without
/// dots (such as "localhost") matches only an identical entry.
bool MatchDnsPattern(const char* name, const char* pattern) noexcept;

}  // namespace Brix::Pki
