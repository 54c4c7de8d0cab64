#pragma once

#include <memory>
#include <vector>

#include "database/logs/SymbolContainer.h"

namespace Brix::Common::Logs
{

/// The rows of one status log, shared with whoever added them. Locking it
/// locks its rows.
class IMultiSymbolContainer : public ILockable
{
public:
    virtual SymbolContainerPtr AddNewRow() = 0;
    virtual void AddRow(SymbolContainerPtr row) = 0;
    /// Throws std::out_of_range for a position not below GetSize.
    virtual SymbolContainerPtr GetRow(std::size_t position) const = 0;
    virtual std::size_t GetSize() const = 0;
    virtual void Reserve(std::size_t count) = 0;
    virtual void Swap(IMultiSymbolContainer& other) = 0;
    /// True when both hold the very same row objects in the same order.
    virtual bool IsEqual(const IMultiSymbolContainer& other) const = 0;
    /// A container of clones of the rows.
    virtual std::shared_ptr<IMultiSymbolContainer> Clone() const = 0;
};

class CMultiSymbolContainer : public IMultiSymbolContainer
{
public:
    CMultiSymbolContainer() = default;
    /// Clones every row of the other container.
    explicit CMultiSymbolContainer(const IMultiSymbolContainer& other);
    CMultiSymbolContainer(const CMultiSymbolContainer& other)
        : CMultiSymbolContainer(static_cast<const IMultiSymbolContainer&>(other))
    {
    }
    CMultiSymbolContainer& operator=(const CMultiSymbolContainer&) = delete;

    void Lock() override;
    void Unlock() override;
    SymbolContainerPtr AddNewRow() override;
    void AddRow(SymbolContainerPtr row) override { m_rows.push_back(std::move(row)); }
    SymbolContainerPtr GetRow(std::size_t position) const override { return m_rows.at(position); }
    std::size_t GetSize() const override { return m_rows.size(); }
    void Reserve(std::size_t count) override { m_rows.reserve(count); }
    void Swap(IMultiSymbolContainer& other) override;
    bool IsEqual(const IMultiSymbolContainer& other) const override;
    std::shared_ptr<IMultiSymbolContainer> Clone() const override;

    /// Equal when both hold as many rows with equal contents, in order.
    bool HasEqualRows(const IMultiSymbolContainer& other) const;

private:
    std::vector<SymbolContainerPtr> m_rows;
};

}  // namespace Brix::Common::Logs
