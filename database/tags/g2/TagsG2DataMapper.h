#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/tags/g2/interfaces/TagsG2DataMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// The mapper of `tbl_tags_g2_data` (mapper type 336): reads every row and
/// replaces sets of rows by their row uuid. The bitmaps are stored in the
/// portable serialisation of the Roaring format, with nothing added.
class TagsG2DataMapper : public Brix::Common::Database::ITagsG2DataMapper
{
public:
    TagsG2DataMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);

    std::int32_t GetMapperType() override;
    void Write(const std::vector<Row>& rows) override;
    /// Each attempt of the retry scheme starts from the vector as the caller
    /// gave it, so rows of a failed attempt are never returned twice.
    void Read(std::vector<Row>& out) override;

    /// The connection name of the transactions of both operations.
    static constexpr const char* kConnectionName = "TagsG2DataMapper::Write";

    /// Runs at the end of every attempt, before its transaction ends, with
    /// "Write" or "Read", so that tests can make attempts fail after their
    /// statements ran; none by default.
    static void SetAttemptHook(std::function<void(const std::string& operation)> hook);

private:
    template <class Attempt>
    void Run(const char* operation, const Attempt& attempt);

    DatabaseType m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
