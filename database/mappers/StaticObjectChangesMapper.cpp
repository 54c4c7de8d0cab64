#include "database/mappers/StaticObjectChangesMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CStaticObjectChangesMapper::AddListener(const std::shared_ptr<IStaticObjectChangeListener>& listener)
{
    m_listeners.push_back(listener);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
