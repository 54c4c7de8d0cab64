/*
 * Holds the rows of a status log as shared pointers: adding, reading and swapping pass the same
 * row objects around, while copying a container clones them.
 */
#include "database/logs/MultiSymbolContainer.h"

namespace Brix::Common::Logs
{

CMultiSymbolContainer::CMultiSymbolContainer(const IMultiSymbolContainer& other)
{
    m_rows.reserve(other.GetSize());
    for (std::size_t i = 0; i < other.GetSize(); ++i)
        m_rows.push_back(other.GetRow(i)->Clone());
}

// Rows are locked in index order. The row list has to stay the same until Unlock, which walks
// whatever rows are there then.
void CMultiSymbolContainer::Lock()
{
    for (std::size_t i = 0; i < GetSize(); ++i)
        GetRow(i)->Lock();
}

void CMultiSymbolContainer::Unlock()
{
    for (std::size_t i = 0; i < GetSize(); ++i)
        GetRow(i)->Unlock();
}

SymbolContainerPtr CMultiSymbolContainer::AddNewRow()
{
    auto row = std::make_shared<CSymbolContainer>();
    m_rows.push_back(row);
    return row;
}

void CMultiSymbolContainer::Swap(IMultiSymbolContainer& other)
{
    // The cast is unchecked, so the other container has to be a CMultiSymbolContainer.
    m_rows.swap(static_cast<CMultiSymbolContainer&>(other).m_rows);
}

bool CMultiSymbolContainer::IsEqual(const IMultiSymbolContainer& other) const
{
    if (other.GetSize() != GetSize())
        return false;
    for (std::size_t i = 0; i < GetSize(); ++i)
    {
        // Compares pointers, so a non-empty container does not equal its clone here; HasEqualRows
        // compares by content.
        if (other.GetRow(i) != m_rows[i])
            return false;
    }
    return true;
}

bool CMultiSymbolContainer::HasEqualRows(const IMultiSymbolContainer& other) const
{
    if (other.GetSize() != GetSize())
        return false;
    for (std::size_t i = 0; i < GetSize(); ++i)
    {
        if (!m_rows[i]->IsEqual(*other.GetRow(i)))
            return false;
    }
    return true;
}

std::shared_ptr<IMultiSymbolContainer> CMultiSymbolContainer::Clone() const
{
    return std::make_shared<CMultiSymbolContainer>(*this);
}

}  // namespace Brix::Common::Logs
