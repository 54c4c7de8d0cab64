#pragma once

#include <cstddef>
#include <string>

namespace Brix::Common::Logs
{
class IMetadata;
class ISymbolContainer;
}  // namespace Brix::Common::Logs

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The blob of one tbl_log_queue row being filled: a serialised
/// QueueLogItems message, written item by item straight from the events.
/// The bytes are those of the message's own serialisation; no message is
/// made, copied or freed per event. Buffers keep their capacity after
/// Clear, for the next row.
class CQueueRow
{
public:
    /// Serialises the next item; returns its size, the QueueLogItem's
    /// ByteSizeLong. AppendPrepared adds it to the row.
    std::size_t Prepare(const Brix::Common::Logs::IMetadata& metadata,
                        const Brix::Common::Logs::ISymbolContainer& symbols);
    void AppendPrepared();
    /// Empties the row; a prepared item stays prepared.
    void Clear();

    std::size_t Count() const { return m_count; }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    std::string m_item;
    std::string m_symbols;
    std::size_t m_count = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
