#pragma once
// The extensions of one certificate in certificate order; lookups by dotted
// identifier find the first entry (duplicates stay).

#include "pki/certificates/X509Extension.h"
#include "pki/crypto/ArrayNoThrow.h"

#include <cstdint>

namespace Brix::Pki
{

class X509ExtensionCollection
{
public:
    /// Reads an Extensions SEQUENCE; entries already read stay when one fails.
    bool Decode(ASN1& element) noexcept;
    static CountedPtr<X509ExtensionCollection> Create(ASN1& element) noexcept;

    int64_t GetCount() const noexcept { return m_items.GetSize(); }
    CountedPtr<X509Extension> GetAt(int64_t index) const noexcept { return m_items[index]; }
    /// Index of the first entry with exactly this identifier, or -1.
    int64_t IndexOf(const char* identifier) const noexcept;
    bool Contains(const char* identifier) const noexcept { return IndexOf(identifier) >= 0; }
    CountedPtr<X509Extension> Find(const char* identifier) const noexcept;
    bool SetAtGrow(int64_t index, const CountedPtr<X509Extension>& entry) noexcept;
    /// Replaces the first entry with this identifier or appends; an empty
    /// entry changes nothing.
    bool Set(const char* identifier, const CountedPtr<X509Extension>& entry) noexcept;

private:
    CArrayNoThrow<CountedPtr<X509Extension>, const CountedPtr<X509Extension>&> m_items;
};

}  // namespace Brix::Pki
