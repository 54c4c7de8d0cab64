/*
 * Gives tests a real database with the tag schema installed, plus a connection pool. Mappers write
 * through the pool, while Clear and Query go by the connection string alone. ContentOf flattens an
 * index into a map that tests can compare.
 */
#include "database/tags/g2/tests/TagsG2Database.h"

#include <stdexcept>

#include "database/testing/InstalledTemplate.h"

namespace Brix::Testing
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::StaticObjectType;
using Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::TagsG2DataMapper;

namespace
{
// Returns its argument so that the initializer list can install the template before the pool is
// made.
CScratchDatabase& Installed(CScratchDatabase& database)
{
    InstallFromTemplate(database.ConnectionString());
    return database;
}
}  // namespace

CTagsG2Database::CTagsG2Database(const std::string& prefix)
    : m_database(prefix), m_pool(MakePool(Installed(m_database).ConnectionString()))
{
}

CTagsG2Database::~CTagsG2Database()
{
    // Pool and Mapper share the pool with callers, so it can outlive this object; it is shut down
    // here while the database member still exists.
    m_pool.pool->Shutdown();
}

void CTagsG2Database::Clear()
{
    ExecuteOn(m_database.ConnectionString(), "DELETE FROM tbl_tags_g2_data");
}

std::shared_ptr<TagsG2DataMapper> CTagsG2Database::Mapper() const
{
    return std::make_shared<TagsG2DataMapper>(DatabaseType::MySQL, m_pool.pool);
}

std::string CTagsG2Database::Query(const std::string& sql) const
{
    return QueryText(m_database.ConnectionString(), sql);
}

void CFailingTagsMapper::Write(const std::vector<Row>& rows)
{
    // Counted before the refusal, so failed attempts are included.
    ++writes;
    if (failWrites)
        throw std::runtime_error("the table refuses the write");
    m_inner->Write(rows);
}

TagsContent ContentOf(const Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::TagsIndex& index)
{
    TagsContent content;
    index.ForEach(
        [&](const std::string& name, StaticObjectType type, const roaring::Roaring& bitmap)
        {
            // The key is created even when the bitmap is empty.
            auto& ids = content[{name, static_cast<int>(type)}];
            for (const std::uint32_t id : bitmap)
                ids.push_back(static_cast<int>(id));
        });
    return content;
}

}  // namespace Brix::Testing
