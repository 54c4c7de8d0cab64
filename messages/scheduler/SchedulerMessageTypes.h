#pragma once

#include <array>

#include "messages/catalogue/MessageNumbers.h"

namespace Brix::Common::Message::Scheduler
{

/// The bus types that the Scheduler module's control processor subscribes
/// to: every scheduler request and the two notices that register a sleep
/// event and remove a time event. Responses are not among them.
inline constexpr std::array<::Brix::Common::Kernel::MessageType, 10> kSchedulerControlMessageTypes = {
    Numbers::Scheduler::CGetNextTimeRangeRequest,
    Numbers::Scheduler::CGetRemainingTimeBySpecRequest,
    Numbers::Scheduler::CGetRemainingTimeByUserDataRequest,
    Numbers::Scheduler::CRegisterSleepEvent,
    Numbers::Scheduler::CRegisterTimeEvent,
    Numbers::Scheduler::CUnregisterTimeEvent,
    Numbers::Scheduler::CValidateTimeEvent,
    Numbers::Scheduler::CGetLastTickRequest,
    Numbers::Scheduler::CGetAllTimeZoneDetailsRequest,
    Numbers::Scheduler::CGetNextOccurrencesByUserDataRequest,
};

}  // namespace Brix::Common::Message::Scheduler
