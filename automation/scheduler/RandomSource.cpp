/*
 * Opens Boost's random device, draws one number and closes it again.
 */
#include "automation/scheduler/RandomSource.h"

#include <boost/random/random_device.hpp>

namespace Brix::Scheduler
{

std::uint32_t DrawRandomNumber()
{
    boost::random::random_device device;
    return device();
}

}  // namespace Brix::Scheduler
