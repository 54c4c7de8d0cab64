#pragma once

#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// Holds a mapper type whose mapper belongs to a data family that is not
/// built yet: it reports the type and offers no interface, so callers that
/// convert it to the family's interface get nothing and skip their step.
class CPlaceholderMapper : public Brix::Common::Database::IMapper
{
public:
    explicit CPlaceholderMapper(Brix::Common::Database::MapperType type)
        : m_type(static_cast<std::int32_t>(type))
    {
    }

    std::int32_t GetMapperType() override { return m_type; }

private:
    std::int32_t m_type;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
