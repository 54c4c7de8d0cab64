/*
 * Compares two task runs by their three identifiers as protobuf messages.
 */
#include "messages/base/Task.h"

#include "infrastructure/protobuf/ProtoMessageEquals.h"

namespace Brix::Common::Message
{

bool CTask::TaskMembersEqual(const CTask& other) const
{
    using Brix::Common::Protobuf::ProtoMessageEquals;
    // The first mismatch ends the chain; the read-only flag takes no part.
    return ProtoMessageEquals(m_taskUuid, other.m_taskUuid) &&
           ProtoMessageEquals(m_triggerUuid, other.m_triggerUuid) &&
           ProtoMessageEquals(m_executionUuid, other.m_executionUuid);
}

}  // namespace Brix::Common::Message
