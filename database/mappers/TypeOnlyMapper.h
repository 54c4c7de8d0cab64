#pragma once

#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// A mapper that is only its type: it offers no interface of a data family,
/// so callers that convert it to the family's interface get nothing and skip
/// their step.
class CTypeOnlyMapper : public Brix::Common::Database::IMapper
{
public:
    explicit CTypeOnlyMapper(Brix::Common::Database::MapperType type)
        : m_type(static_cast<std::int32_t>(type))
    {
    }

    std::int32_t GetMapperType() override { return m_type; }

private:
    std::int32_t m_type;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
