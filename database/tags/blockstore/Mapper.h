#pragma once

#include <functional>
#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/tags/blockstore/TagsMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The tables mapper of the first-generation tag store (mapper type 323).
/// Frame table names are accepted only as "tbl_tags_zig" or "tbl_tags_zag".
class CMapper : public Brix::Common::Database::ITagsMapper
{
public:
    CMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);

    std::int32_t GetMapperType() override;

    void StoreFrame(const std::string& frame, const std::vector<FrameWord>& words,
                    const std::string& table) override;
    void InsertAttributes(const std::vector<AttributeEntry>& entries, std::uint64_t epoch) override;
    void UpdateAttributes(const std::vector<AttributeEntry>& entries, std::uint64_t epoch,
                          bool removed) override;
    void InsertAndUpdateAttributes(const std::vector<AttributeEntry>& added,
                                   const std::vector<AttributeEntry>& changed, std::uint64_t epoch,
                                   bool removed) override;
    void DeleteAttributesOfEpoch(std::uint64_t epoch) override;
    void LoadFrames(Frames& frames, std::set<std::string>& marked, const std::string& table) override;
    void LoadAttributes(std::vector<AttributeRow>& rows) override;
    void StoreMetadata(std::uint32_t size, const std::uint8_t* bytes, std::uint64_t epoch) override;
    void LoadMetadata(std::uint64_t maximum, std::uint8_t* buffer,
                      std::vector<Brix::Common::DataDefinition::Tags::MetadataHeader>& headers) override;
    void DeleteMetadataUpToEpoch(std::uint64_t epoch) override;
    void StoreData(std::uint32_t size, std::int32_t id, const std::uint8_t* bytes) override;
    void LoadData(const std::uint64_t& size, std::uint8_t* buffer, std::int32_t id) override;
    void DeleteData(const std::vector<std::int32_t>& ids) override;
    void StoreActivePassiveTable(
        const Brix::Common::DataDefinition::Tags::ActivePassiveHeader& header) override;
    void LoadActivePassiveTable(Brix::Common::DataDefinition::Tags::ActivePassiveHeader& header,
                                bool& found) override;
    std::vector<std::int32_t> LoadDataIds() override;
    void NoOperation() override;
    void TruncateTable(const std::string& table) override;
    void ClearAll() override;

    /// The connection name of every transaction of the mapper.
    static constexpr const char* kConnectionName = "TagsMapper";

    /// Runs at the end of every attempt, before its transaction ends, with the
    /// operation's name ("CMapper::LoadAttributes"), so that tests can make
    /// attempts fail after their statements ran; none by default.
    static void SetAttemptHook(std::function<void(const std::string& operation)> hook);

private:
    enum class End
    {
        Commit,
        Rollback,
    };
    /// Runs the attempt function under the retry scheme, each attempt in a new
    /// transaction that is committed (or rolled back) when the function
    /// returns. `retryText`, when given, receives the message of every
    /// retry request that ended an attempt.
    template <class Attempt>
    void Run(const char* operation, const Attempt& attempt, End end = End::Commit,
             std::string* retryText = nullptr);

    DatabaseType m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
