#pragma once
// A login clock that tests move by hand.
#include <boost/date_time/posix_time/posix_time.hpp>

#include "security/LoginClock.h"

namespace Brix::Testing
{

class CManualLoginClock : public Brix::Security::Server::ILoginClock
{
public:
    boost::posix_time::ptime Now() const override { return now; }
    void Advance(boost::posix_time::time_duration by) { now += by; }

    boost::posix_time::ptime now{boost::posix_time::time_from_string("2030-05-01 12:00:00")};
};

}  // namespace Brix::Testing
