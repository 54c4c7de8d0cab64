#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "DataDefinition/Logs/LogType.sym.pb.h"
#include "DataDefinition/Logs/logseverity_proto.pb.h"
#include "DataDefinition/Replication/replicationlogfilter_proto.pb.h"
#include "infrastructure/utilities/replication/ReplicatedObject.h"

namespace Brix::Common::Replication
{

/// The replication log filter of one realm: which (log type, severity) pairs
/// the server wants from agents and whether each is important. Its hash text
/// and its message form are shared with the agents bit for bit.
///
/// The mutex guards only the cached hash and message, so any number of
/// threads may read an unchanging filter; changing the content (Set,
/// SetSource, Import, Load) must not overlap any other use of the filter.
class CLogFilter : public IReplicatedObject
{
public:
    using LogType = DataDefinition::Logs::LogType;
    using LogSeverity = DataDefinition::Logs::LogSeverity;
    using Key = std::pair<std::int32_t, std::int32_t>;
    using Entries = std::map<Key, bool>;
    using Message = DataDefinition::Replication::ReplicationLogFilter;

    explicit CLogFilter(std::string source);
    /// Copies source, entries and the cached hash and shares the cached message.
    CLogFilter(const CLogFilter& other);
    CLogFilter& operator=(const CLogFilter& other);
    ~CLogFilter() override = default;

    /// Throws "CLogFilter: Source is not initialized" for an empty source.
    const std::string& GetSource() const;
    /// A different text drops the caches; the same text keeps them.
    void SetSource(const std::string& source);

    std::size_t Size() const { return m_entries.size(); }
    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

    /// True when the pair is present, whatever its flag. Takes no lock.
    bool Contains(LogType type, LogSeverity severity) const;
    /// Inserts the pair or overwrites its flag; drops the caches.
    void Set(LogType type, LogSeverity severity, bool important);

    /// 64 lowercase hexadecimal digits of the SHA-256 of the text form: the
    /// source, then per entry in key order type, severity and "1" or "0".
    std::string GetHash() const;
    /// The text that GetHash digests.
    std::string GetHashText() const;

    /// Same source and the same entries; caches are ignored.
    bool operator==(const CLogFilter& other) const;

    void InvalidateCaches() const;

    void Load(const std::shared_ptr<Database::IMapper>& mapper) override;
    void Save(const std::shared_ptr<Database::IMapper>& mapper) override;
    /// The shared, read-only message form, built once per content.
    std::shared_ptr<const google::protobuf::Message> Export() override;
    std::shared_ptr<const Message> ExportFilter() const;
    /// Replaces the content with the message's; a message of another type
    /// throws std::bad_cast and changes nothing but the caches.
    void Import(const google::protobuf::Message& message) override;

private:
    std::shared_ptr<const Message> BuildMessage() const;

    std::string m_source;
    Entries m_entries;
    mutable std::mutex m_mutex;
    mutable std::optional<std::string> m_cachedHash;
    mutable std::shared_ptr<const Message> m_cachedMessage;
};

/// A filter with the built-in content: for every log type, information,
/// notice and warning not important, error, critical and fatal important.
class CLogFilterDefault : public CLogFilter
{
public:
    explicit CLogFilterDefault(std::string source);
};

}  // namespace Brix::Common::Replication
