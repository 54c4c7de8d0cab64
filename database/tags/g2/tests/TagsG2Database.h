#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/pool/tests/PoolTestSupport.h"
#include "database/tags/g2/TagsExecutor.h"
#include "database/tags/g2/TagsG2DataMapper.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

/// An installed scratch database with the tag table emptied, and a pool.
class CTagsG2Database
{
public:
    explicit CTagsG2Database(const std::string& prefix);
    ~CTagsG2Database();

    void Clear();
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::TagsG2DataMapper> Mapper() const;
    const std::shared_ptr<Brix::Database::Database::CConnectionPool>& Pool() const { return m_pool.pool; }
    const std::string& ConnectionString() const { return m_database.ConnectionString(); }
    std::string Query(const std::string& sql) const;

private:
    CScratchDatabase m_database;
    TestPool m_pool;
};

/// The real table mapper with writes that can be made to fail.
class CFailingTagsMapper : public Brix::Common::Database::ITagsG2DataMapper
{
public:
    explicit CFailingTagsMapper(std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> inner)
        : m_inner(std::move(inner))
    {
    }
    std::int32_t GetMapperType() override { return m_inner->GetMapperType(); }
    void Write(const std::vector<Row>& rows) override;
    void Read(std::vector<Row>& out) override { m_inner->Read(out); }

    std::atomic<bool> failWrites{false};
    std::atomic<int> writes{0};

private:
    std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> m_inner;
};

/// The content of an index: (tag name, object type) → ids, ascending.
using TagsContent = std::map<std::pair<std::string, int>, std::vector<int>>;
TagsContent ContentOf(const Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::TagsIndex& index);

}  // namespace Brix::Testing
