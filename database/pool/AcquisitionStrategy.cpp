/*
 * Works out the size of the next batch of connections from the current count and the limits alone;
 * nothing is remembered between calls.
 */
#include "database/pool/AcquisitionStrategy.h"

#include <algorithm>

namespace Brix::Database::Common
{

CAcquisitionStrategyFloatingPoolSize::CAcquisitionStrategyFloatingPoolSize(std::int32_t minimum,
                                                                           std::int32_t maximum,
                                                                           std::int32_t step)
    : m_minimum(minimum), m_maximum(maximum), m_step(std::min(step, maximum - minimum))
{
}

std::int32_t CAcquisitionStrategyFloatingPoolSize::GetNumberOfConnectionsToCreate(
    std::int32_t connectionCount)
{
    // With minimum 5, maximum 20 and step 4, a count of 0 gives 5, 5 gives 4, 18 gives 2 and 20
    // gives 0.
    if (connectionCount >= m_maximum)
        return 0;
    if (connectionCount < m_minimum)
        return m_minimum - connectionCount;
    return std::min(m_step, m_maximum - connectionCount);
}

void CAcquisitionStrategyFloatingPoolSize::SetMaximumPoolSize(std::int32_t maximum)
{
    m_maximum = maximum;
}

}  // namespace Brix::Database::Common
