#pragma once

#include <memory>

#include "database/connection/Connection.h"
#include "database/connection/Eviction.h"

namespace Brix::Database::Common
{

/// Common base of every connection resource: one identity for the
/// connection, its eviction record and its log-on.
class CConnectionResource : public virtual Brix::Common::Database::IConnection,
                            public virtual IEviction,
                            public virtual IConnectionResource
{
public:
    CConnectionResource();
    ~CConnectionResource() override = default;

    void UpdateEvictionInfo() override;
    std::shared_ptr<EvictionInfo> GetEvictionInfo() override;
    /// A new, unconnected resource of the same concrete class.
    virtual std::shared_ptr<CConnectionResource> CreateNew() = 0;
    virtual void OnRecycle() {}

protected:
    std::shared_ptr<EvictionInfo> m_evictionInfo;
};

}  // namespace Brix::Database::Common
