/*
 * Keeps a growable list of shared certificates and looks them up by their full encoding. The
 * m_unsorted flag links the methods: appending sets it, Sort clears it, and Find reads it to
 * choose between a linear scan and a binary search. Both searches and the sort use
 * X509Certificate::CompareEncoded, so they agree on what is equal and what comes first.
 */
#include "pki/certificates/X509CertificateCollection.h"

#include <algorithm>

namespace Brix::Pki
{

bool X509CertificateCollection::ResizeUnsorted(int64_t count, int64_t growBy) noexcept
{
    m_unsorted = true;
    return m_items.SetSize(count, growBy);
}

bool X509CertificateCollection::SetAtGrow(int64_t index,
                                          const CountedPtr<X509Certificate>& certificate) noexcept
{
    return index >= 0 && m_items.SetAtGrow(index, certificate);
}

bool X509CertificateCollection::Add(const CountedPtr<X509Certificate>& certificate, int64_t* index,
                                    bool unique) noexcept
{
    // This runs before the flag is set, so a sorted collection is still searched by bisection and
    // stays sorted when the certificate is already there.
    if (unique && Find(certificate))
        return true;
    m_unsorted = true;
    const int64_t position = m_items.GetSize();
    const bool stored = m_items.SetAtGrow(position, certificate);
    if (index)
        *index = stored ? position : -1;
    return stored;
}

bool X509CertificateCollection::AddAll(const X509CertificateCollection* other, bool unique) noexcept
{
    if (!other)
        return false;
    // Set before the loop because items are appended out of order; Find then scans linearly and
    // also sees the items added by this call, so duplicates within other are dropped too. If an
    // append fails, the earlier ones remain.
    m_unsorted = true;
    const int64_t count = other->GetCount();
    for (int64_t i = 0; i < count; ++i)
    {
        const CountedPtr<X509Certificate>& item = other->m_items[i];
        if (unique && Find(item))
            continue;
        if (!m_items.Add(item))
            return false;
    }
    return true;
}

CountedPtr<X509Certificate> X509CertificateCollection::Find(
    const CountedPtr<X509Certificate>& certificate) const noexcept
{
    const int64_t count = m_items.GetSize();
    if (m_unsorted)
    {
        for (int64_t i = 0; i < count; ++i)
        {
            // A null certificate compares as -2 with every item, so it is never found.
            if (X509Certificate::CompareEncoded(m_items[i].Get(), certificate.Get()) == 0)
                return m_items[i];
        }
        return {};
    }
    int64_t low = 0;
    int64_t high = count - 1;
    while (low <= high)
    {
        // With five items the first probe is 2; if that item sorts before the wanted one, low
        // becomes 3 and the next probe is 3.
        const int64_t middle = low + (high - low) / 2;
        const int64_t order = X509Certificate::CompareEncoded(m_items[middle].Get(), certificate.Get());
        if (order == 0)
            return m_items[middle];
        // Must come before the sign test, which would take -2 for "item sorts first" and go on
        // searching.
        if (order == -2)
            return {};
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return {};
}

bool X509CertificateCollection::ContainsIssuerAndSerial(X509Certificate* certificate) const noexcept
{
    for (int64_t i = 0; i < m_items.GetSize(); ++i)
    {
        // Slots can be empty after the list has grown, so each is checked first. The sort order
        // follows whole encodings and does not help here, hence the full scan.
        if (m_items[i] && m_items[i]->IsSameIssuerAndSerial(certificate))
            return true;
    }
    return false;
}

void X509CertificateCollection::Sort() noexcept
{
    CountedPtr<X509Certificate>* data = m_items.GetData();
    if (data)
        std::sort(data, data + m_items.GetSize(),
                  [](const CountedPtr<X509Certificate>& a, const CountedPtr<X509Certificate>& b)
                  { return X509Certificate::CompareEncoded(a.Get(), b.Get()) < 0; });
    // From here on Find bisects, until an append or ResizeUnsorted sets the flag again.
    m_unsorted = false;
}

}  // namespace Brix::Pki
