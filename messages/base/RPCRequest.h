#pragma once

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "DataDefinition/Network/connection_proto.pb.h"
#include "messages/base/Message.h"

namespace Brix::Common::Message
{

/// A call that arrived over the network (as a rule from an agent): the
/// connection it came on and when it was received. The agent-facing server
/// fills both; they never take part in comparisons.
class CRPCRequest : public CRequest
{
public:
    ~CRPCRequest() override = default;

    const DataDefinition::Network::Connection& GetConnection() const { return m_connection; }
    DataDefinition::Network::Connection& GetConnection()
    {
        CheckWritable();
        return m_connection;
    }
    void SetConnection(const DataDefinition::Network::Connection& connection)
    {
        CheckWritable();
        m_connection = connection;
    }

    const DataDefinition::Common::UTCTime& GetReceivedTime() const { return m_receivedTime; }
    DataDefinition::Common::UTCTime& GetReceivedTime()
    {
        CheckWritable();
        return m_receivedTime;
    }
    void SetReceivedTime(const DataDefinition::Common::UTCTime& receivedTime)
    {
        CheckWritable();
        m_receivedTime = receivedTime;
    }

protected:
    CRPCRequest() = default;
    CRPCRequest(const CRPCRequest&) = default;
    CRPCRequest& operator=(const CRPCRequest&) = default;

private:
    DataDefinition::Network::Connection m_connection;
    DataDefinition::Common::UTCTime m_receivedTime;
};

}  // namespace Brix::Common::Message
