#pragma once

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "messages/base/Message.h"

namespace Brix::Common::Message
{

/// One run of a server task: which task runs, the trigger that started it
/// and the random identifier of this run. A concrete task compares these
/// three besides its own members (see TaskMembersEqual).
class CTask : public CMessage
{
public:
    ~CTask() override = default;

    const DataDefinition::Common::Uuid& GetTaskUuid() const { return m_taskUuid; }
    DataDefinition::Common::Uuid& GetTaskUuid()
    {
        CheckWritable();
        return m_taskUuid;
    }
    void SetTaskUuid(const DataDefinition::Common::Uuid& uuid)
    {
        CheckWritable();
        m_taskUuid = uuid;
    }

    const DataDefinition::Common::Uuid& GetTriggerUuid() const { return m_triggerUuid; }
    DataDefinition::Common::Uuid& GetTriggerUuid()
    {
        CheckWritable();
        return m_triggerUuid;
    }
    void SetTriggerUuid(const DataDefinition::Common::Uuid& uuid)
    {
        CheckWritable();
        m_triggerUuid = uuid;
    }

    const DataDefinition::Common::Uuid& GetExecutionUuid() const { return m_executionUuid; }
    DataDefinition::Common::Uuid& GetExecutionUuid()
    {
        CheckWritable();
        return m_executionUuid;
    }
    void SetExecutionUuid(const DataDefinition::Common::Uuid& uuid)
    {
        CheckWritable();
        m_executionUuid = uuid;
    }

    /// True when the three task identifiers of both tasks compare equal.
    bool TaskMembersEqual(const CTask& other) const;

protected:
    CTask() = default;
    CTask(const CTask&) = default;
    CTask& operator=(const CTask&) = default;

private:
    DataDefinition::Common::Uuid m_taskUuid;
    DataDefinition::Common::Uuid m_triggerUuid;
    DataDefinition::Common::Uuid m_executionUuid;
};

}  // namespace Brix::Common::Message
