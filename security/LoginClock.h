#pragma once
// The clock of the log-in's bookkeeping: the access limiter and the token
// store read "now" from one such source, so that a test can move both.
#include <boost/date_time/posix_time/posix_time.hpp>

#include <memory>

namespace Brix::Security::Server
{

class ILoginClock
{
public:
    virtual ~ILoginClock() = default;
    /// The current UTC time.
    virtual boost::posix_time::ptime Now() const = 0;
};

/// The system's UTC time in whole seconds.
class CSystemLoginClock : public ILoginClock
{
public:
    boost::posix_time::ptime Now() const override
    {
        return boost::posix_time::second_clock::universal_time();
    }
};

using LoginClockPtr = std::shared_ptr<const ILoginClock>;

}  // namespace Brix::Security::Server
