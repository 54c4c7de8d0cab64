#pragma once

#include <memory>
#include <vector>

#include "database/mappers/StaticObjectChangeListener.h"

namespace Brix::Common::Database
{

/// The mapper that records changes of static objects and tells its
/// listeners. It is shared by the mappers that change static objects and is
/// not filed in the builder's mapper set.
class IStaticObjectChangesMapper
{
public:
    virtual ~IStaticObjectChangesMapper() = default;

    /// Appends the listener at the end of the list; never removes, reorders
    /// or checks for duplicates.
    virtual void AddListener(
        const std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener>&
            listener) = 0;
};

}  // namespace Brix::Common::Database

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The static-object changes mapper of the builder: the list of listeners in
/// the order of subscription. The list is filled while the builder files its
/// mappers, on the start-up thread, and only read afterwards.
class CStaticObjectChangesMapper : public Brix::Common::Database::IStaticObjectChangesMapper
{
public:
    void AddListener(const std::shared_ptr<IStaticObjectChangeListener>& listener) override;

    const std::vector<std::shared_ptr<IStaticObjectChangeListener>>& GetListeners() const
    {
        return m_listeners;
    }

private:
    std::vector<std::shared_ptr<IStaticObjectChangeListener>> m_listeners;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
