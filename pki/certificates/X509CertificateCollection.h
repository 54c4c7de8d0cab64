#pragma once
// An ordered set of shared certificates: searched linearly while unsorted,
// by binary search once sorted, with optional refusal of duplicates.

#include "pki/certificates/X509Certificate.h"
#include "pki/crypto/ArrayNoThrow.h"

#include <cstdint>

namespace Brix::Pki
{

class X509CertificateCollection
{
public:
    int64_t GetCount() const noexcept { return m_items.GetSize(); }
    bool IsEmpty() const noexcept { return m_items.GetSize() == 0; }
    bool IsUnsorted() const noexcept { return m_unsorted; }
    /// A new reference to the item; the caller keeps `index` below GetCount.
    CountedPtr<X509Certificate> GetAt(int64_t index) const noexcept { return m_items[index]; }
    /// Shrinking releases the dropped items, growing adds empty ones; a step
    /// of -1 keeps the growth step.
    bool SetSize(int64_t count, int64_t growBy = -1) noexcept { return m_items.SetSize(count, growBy); }
    bool ResizeUnsorted(int64_t count, int64_t growBy) noexcept;
    bool SetAtGrow(int64_t index, const CountedPtr<X509Certificate>& certificate) noexcept;
    /// With `unique`, a certificate already present is not added again (true,
    /// `index` untouched); otherwise it is appended at the end.
    bool Add(const CountedPtr<X509Certificate>& certificate, int64_t* index = nullptr,
             bool unique = false) noexcept;
    bool AddAll(const X509CertificateCollection* other, bool unique) noexcept;
    bool AddAll(const CountedPtr<X509CertificateCollection>& other, bool unique) noexcept
    {
        return AddAll(other.Get(), unique);
    }
    /// The item with an equal encoding; empty when none.
    CountedPtr<X509Certificate> Find(const CountedPtr<X509Certificate>& certificate) const noexcept;
    bool ContainsIssuerAndSerial(X509Certificate* certificate) const noexcept;
    void Sort() noexcept;
    void RemoveAll() noexcept { m_items.SetSize(0); }

private:
    CArrayNoThrow<CountedPtr<X509Certificate>, const CountedPtr<X509Certificate>&> m_items;
    bool m_unsorted = false;
};

}  // namespace Brix::Pki
