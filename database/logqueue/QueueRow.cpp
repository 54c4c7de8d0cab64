/*
 * Builds a row's blob in protobuf wire format by hand: Prepare serialises one event into a scratch
 * item, and AppendPrepared frames that item as a field of the row. Because the two are separate, a
 * caller knows an item's size before it chooses between the current row and, after Clear, the next
 * one.
 */
#include "database/logqueue/QueueRow.h"

#include "DataDefinition/Logs/logmetadata_proto.pb.h"
#include "database/logs/Metadata.h"
#include "database/logs/ProtobufWire.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{
namespace Wire = Brix::Common::Logs::ProtobufWire;

// QueueLogItems.logs, QueueLogItem.log_metadata and .log_data.
constexpr std::uint32_t kLogsField = 2;
constexpr std::uint32_t kMetadataField = 1;
constexpr std::uint32_t kDataField = 2;
}  // namespace

std::size_t CQueueRow::Prepare(const Brix::Common::Logs::IMetadata& metadata,
                               const Brix::Common::Logs::ISymbolContainer& symbols)
{
    const auto& message = *metadata.GetProtobuf();
    m_item.clear();
    // The header holds the message's length, so it has to come before the bytes it counts.
    Wire::AppendLengthHeader(m_item, kMetadataField, message.ByteSizeLong());
    message.AppendPartialToString(&m_item);
    symbols.Serialize(m_symbols);
    Wire::AppendBytesField(m_item, kDataField, m_symbols);
    return m_item.size();
}

void CQueueRow::AppendPrepared()
{
    Wire::AppendBytesField(m_bytes, kLogsField, m_item);
    ++m_count;
}

void CQueueRow::Clear()
{
    m_bytes.clear();
    m_count = 0;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
