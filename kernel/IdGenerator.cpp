/*
 * Hands out consecutive identifiers, starting with 0, under a mutex.
 */
#include "kernel/IdGenerator.h"

namespace Brix::Kernel::Common
{

std::uint64_t CIdGenerator::GenerateId()
{
    std::lock_guard lock(m_mutex);
    return m_counter++;
}

}  // namespace Brix::Kernel::Common
