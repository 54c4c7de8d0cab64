/*
 * Holds the extensions of one certificate in encoding order and finds them by dotted identifier.
 * Create fills a new collection through Decode, which turns each child into a generic entry; Find
 * and Set both rely on IndexOf.
 */
#include "pki/certificates/X509ExtensionCollection.h"

namespace Brix::Pki
{

bool X509ExtensionCollection::Decode(ASN1& element) noexcept
{
    if (element.GetTag() != 0x30)
        return false;
    const int64_t count = element.GetChildCount();
    // Drops any earlier entries and passes the expected count as the growth step; -1 keeps the
    // current step when there are no children.
    if (!m_items.SetSize(0, count > 0 ? count : -1))
        return false;
    for (int64_t i = 0; i < count; ++i)
    {
        CountedPtr<X509Extension> extension = X509Extension::Create(*element.GetChild(i));
        // One unreadable entry fails the whole collection, and Create then returns empty.
        if (!extension || !m_items.Add(extension))
            return false;
    }
    return true;
}

CountedPtr<X509ExtensionCollection> X509ExtensionCollection::Create(ASN1& element) noexcept
{
    CountedPtr<X509ExtensionCollection> collection = MakeCounted<X509ExtensionCollection>();
    if (!collection || !collection->Decode(element))
        return {};
    return collection;
}

// Gives the first match in list order and passes over empty slots, which growing through SetAtGrow
// can leave.
int64_t X509ExtensionCollection::IndexOf(const char* identifier) const noexcept
{
    if (!identifier)
        return -1;
    for (int64_t i = 0; i < m_items.GetSize(); ++i)
    {
        if (m_items[i] && m_items[i]->GetIdentifier().Equals(identifier))
            return i;
    }
    return -1;
}

CountedPtr<X509Extension> X509ExtensionCollection::Find(const char* identifier) const noexcept
{
    const int64_t index = IndexOf(identifier);
    return index < 0 ? CountedPtr<X509Extension>() : m_items[index];
}

bool X509ExtensionCollection::SetAtGrow(int64_t index, const CountedPtr<X509Extension>& entry) noexcept
{
    return index >= 0 && m_items.SetAtGrow(index, entry);
}

bool X509ExtensionCollection::Set(const char* identifier, const CountedPtr<X509Extension>& entry) noexcept
{
    // A null entry changes nothing and counts as success; it does not remove an existing one.
    if (!entry)
        return true;
    // identifier only selects the slot to replace. Later lookups read the identifier inside the
    // entry, so the two must agree for Find to return it.
    const int64_t index = IndexOf(identifier);
    if (index >= 0)
        return m_items.SetAtGrow(index, entry);
    return m_items.Add(entry);
}

}  // namespace Brix::Pki
