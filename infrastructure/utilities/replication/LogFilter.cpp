/*
 * Holds a realm's log filter as a sorted map and derives two forms from it, a hash and a
 * protocol-buffer message, each built on first request and then cached. Changes to the content
 * drop both caches, so the next request rebuilds from the current entries. The message stores each
 * distinct combination of severities once and lets log types refer to it by index; Import reverses
 * this and ignores types and severities it does not know. Loading and saving go through a mapper
 * that must support log filters.
 */
#include "infrastructure/utilities/replication/LogFilter.h"

#include <set>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "infrastructure/utilities/replication/ReplicationLogFilterMapper.h"

namespace Brix::Common::Replication
{

namespace
{

using Severities = std::vector<std::uint32_t>;
using Split = std::pair<Severities, Severities>;  // (important, not important)

// The cast to a reference throws std::bad_cast when the mapper does not implement the log filter
// interface. The pointer is dereferenced unchecked, so it must not be null.
Database::IReplicationLogFilterMapper& AsLogFilterMapper(const std::shared_ptr<Database::IMapper>& mapper)
{
    return dynamic_cast<Database::IReplicationLogFilterMapper&>(*mapper);
}

}  // namespace

CLogFilter::CLogFilter(std::string source) : m_source(std::move(source)) {}

CLogFilter::CLogFilter(const CLogFilter& other) : IReplicatedObject(other)
{
    // Another thread may be filling the source's caches through GetHash or ExportFilter, even
    // though both are const. The new object has its own mutex, which nobody else can hold yet.
    std::lock_guard lock(other.m_mutex);
    m_source = other.m_source;
    m_entries = other.m_entries;
    m_cachedHash = other.m_cachedHash;
    m_cachedMessage = other.m_cachedMessage;
}

CLogFilter& CLogFilter::operator=(const CLogFilter& other)
{
    if (this == &other)
        return *this;
    // The caches pass through locals so that the two mutexes are never held together; two
    // assignments in opposite directions therefore cannot deadlock on them.
    std::optional<std::string> hash;
    std::shared_ptr<const Message> message;
    {
        std::lock_guard lock(other.m_mutex);
        hash = other.m_cachedHash;
        message = other.m_cachedMessage;
    }
    m_source = other.m_source;
    m_entries = other.m_entries;
    std::lock_guard lock(m_mutex);
    m_cachedHash = std::move(hash);
    m_cachedMessage = std::move(message);
    return *this;
}

const std::string& CLogFilter::GetSource() const
{
    if (m_source.empty())
        throw std::runtime_error("CLogFilter: Source is not initialized");
    return m_source;
}

void CLogFilter::SetSource(const std::string& source)
{
    if (source == m_source)
        return;
    m_source = source;
    InvalidateCaches();
}

bool CLogFilter::Contains(LogType type, LogSeverity severity) const
{
    return m_entries.count({static_cast<std::int32_t>(type), static_cast<std::int32_t>(severity)}) != 0;
}

void CLogFilter::Set(LogType type, LogSeverity severity, bool important)
{
    m_entries[{static_cast<std::int32_t>(type), static_cast<std::int32_t>(severity)}] = important;
    InvalidateCaches();
}

std::string CLogFilter::GetHashText() const
{
    // Source "r" with one important entry of type 3 and severity 4 gives "r341". The sorted map
    // makes the text independent of the order in which entries were set.
    std::string text = m_source;
    for (const auto& [key, important] : m_entries)
    {
        text += std::to_string(key.first);
        text += std::to_string(key.second);
        text += important ? '1' : '0';
    }
    return text;
}

std::string CLogFilter::GetHash() const
{
    // Simultaneous first callers wait here, and one of them computes the hash. The mutex is not
    // recursive, so GetHashText must not lock it.
    std::lock_guard lock(m_mutex);
    if (!m_cachedHash)
        m_cachedHash = ComputeSha256HexText(GetHashText());
    return *m_cachedHash;
}

bool CLogFilter::operator==(const CLogFilter& other) const
{
    return m_source == other.m_source && m_entries == other.m_entries;
}

void CLogFilter::InvalidateCaches() const
{
    std::lock_guard lock(m_mutex);
    m_cachedHash.reset();
    m_cachedMessage.reset();
}

void CLogFilter::Load(const std::shared_ptr<Database::IMapper>& mapper)
{
    auto loaded = AsLogFilterMapper(mapper).GetLogFilter(m_source);
    // The mapper may hand back this very object, in which case the assignment below is skipped and
    // this call alone discards the old caches.
    InvalidateCaches();
    if (loaded.get() != this)
        *this = *loaded;
}

void CLogFilter::Save(const std::shared_ptr<Database::IMapper>& mapper)
{
    // GetSource throws for an empty source before anything reaches the mapper; Load passes the
    // source on without that check.
    AsLogFilterMapper(mapper).SetLogFilter(GetSource(), *this);
}

std::shared_ptr<const google::protobuf::Message> CLogFilter::Export()
{
    return ExportFilter();
}

std::shared_ptr<const CLogFilter::Message> CLogFilter::ExportFilter() const
{
    // The message is built under the lock, so BuildMessage must not take it. Dropping the cache
    // later releases just this filter's reference, and callers keep the message they already hold.
    std::lock_guard lock(m_mutex);
    if (!m_cachedMessage)
        m_cachedMessage = BuildMessage();
    return m_cachedMessage;
}

// Builds the table of distinct severity splits first, then one item per type pointing into it.
// With types 1 and 2 both at ({4}, {2}) and type 3 at ({}, {2}), the empty list sorts first, so
// type 3 gets index 0 and types 1 and 2 share index 1.
std::shared_ptr<const CLogFilter::Message> CLogFilter::BuildMessage() const
{
    auto message = std::make_shared<Message>();
    message->mutable_realm_uuid()->set_uuid(m_source);

    // Entries are in key order, so each type's severities come ascending.
    std::map<std::int32_t, Split> splits;
    for (const auto& [key, important] : m_entries)
    {
        auto& split = splits[key.first];
        (important ? split.first : split.second).push_back(static_cast<std::uint32_t>(key.second));
    }
    // std::set orders the pairs lexicographically, a proper prefix first.
    const std::set<Split> distinct = [&]
    {
        std::set<Split> result;
        for (const auto& entry : splits)
            result.insert(entry.second);
        return result;
    }();
    std::map<Split, std::uint32_t> indexes;
    for (const auto& split : distinct)
    {
        // The size is read before the insertion, so indexes run 0, 1, 2 in step with the rows
        // added to the message. Breaking that pairing would make items refer to the wrong
        // severities.
        indexes.emplace(split, static_cast<std::uint32_t>(indexes.size()));
        auto* severities = message->add_log_severities();
        for (const auto severity : split.first)
            severities->add_log_severities_important(severity);
        for (const auto severity : split.second)
            severities->add_log_severities_not_important(severity);
    }
    for (const auto& [type, split] : splits)
    {
        auto* item = message->add_log_filters();
        item->set_log_type(static_cast<std::uint32_t>(type));
        item->set_log_severities_index(indexes.at(split));
    }
    return message;
}

void CLogFilter::Import(const google::protobuf::Message& message)
{
    InvalidateCaches();
    const auto& filter = dynamic_cast<const Message&>(message);
    m_entries.clear();
    // A message without a realm keeps the current source.
    if (filter.has_realm_uuid())
        m_source = filter.realm_uuid().uuid();
    for (const auto& item : filter.log_filters())
    {
        // This check precedes the type check, so an index outside the table throws even for a type
        // that would have been skipped.
        if (item.log_severities_index() >= static_cast<std::uint32_t>(filter.log_severities_size()))
            throw std::runtime_error("CLogFilter: Failed to import log filter data: structure is incomplete");
        // The range is tested before the cast to int, because a larger unsigned value does not
        // fit. Unknown types are skipped without an error.
        if (item.log_type() > static_cast<std::uint32_t>(INT32_MAX) ||
            !DataDefinition::Logs::LogType_IsValid(static_cast<int>(item.log_type())))
            continue;
        const auto type = static_cast<LogType>(item.log_type());
        const auto& severities = filter.log_severities(static_cast<int>(item.log_severities_index()));
        const auto apply = [&](const auto& list, bool important)
        {
            for (const auto severity : list)
                if (severity <= 6 && DataDefinition::Logs::LogSeverity_IsValid(static_cast<int>(severity)))
                    Set(type, static_cast<LogSeverity>(severity), important);
        };
        apply(severities.log_severities_important(), true);
        // Applied last, so a severity present in both lists ends up not important.
        apply(severities.log_severities_not_important(), false);
    }
}

CLogFilterDefault::CLogFilterDefault(std::string source) : CLogFilter(std::move(source))
{
    using DataDefinition::Logs::LogSeverity;
    // Numbers in the range that the enumeration does not define are skipped; each defined type
    // receives six entries.
    for (int type = 1; type < 270; ++type)
    {
        if (!DataDefinition::Logs::LogType_IsValid(type))
            continue;
        const auto logType = static_cast<LogType>(type);
        for (const auto severity :
             {LogSeverity::LOG_INFORMATION, LogSeverity::LOG_NOTICE, LogSeverity::LOG_WARNING})
            Set(logType, severity, false);
        for (const auto severity :
             {LogSeverity::LOG_ERROR, LogSeverity::LOG_CRITICAL, LogSeverity::LOG_FATAL})
            Set(logType, severity, true);
    }
}

}  // namespace Brix::Common::Replication
