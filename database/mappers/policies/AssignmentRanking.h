#pragma once

#include <cstdint>
#include <memory>

#include "database/mappers/policies/PolicyRelation.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Moves the assignment to the place the priority gives it among the other
/// assignments, which are sorted by priority (equal ones keep their order):
/// towards the end it goes before the first one of a higher priority,
/// towards the front before the first one of at least that priority, at the
/// end when none is. Priorities are not changed: the position decides the
/// priority the next store gives. False, with the list unchanged, when the
/// assignment has that priority already.
bool MoveAssignment(CPolicyRelationBase::Assignments& assignments,
                    const std::shared_ptr<CPolicyRelationBase::CAssociatedPolicy>& assignment,
                    std::int32_t priority);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
