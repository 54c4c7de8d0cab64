/*
 * Supplies the set-up with star-schema models, a backup that stores nothing and a data schema that
 * is plain text. The mapper keeps only the database type and the connection pool, and hands both
 * to each star schema it builds. The program's own schema takes the same path as any other
 * document, so both kinds are built alike.
 */
#include "database/logupgrade/UpgradeLogMapper.h"

#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

// Carries the text through unread: ToText returns exactly what the constructor or FromText was
// given, and malformed text raises no error here.
class CTextDataSchema : public IReadDataSchema
{
public:
    explicit CTextDataSchema(std::string text) : m_text(std::move(text)) {}
    std::string ToText() const override { return m_text; }
    std::shared_ptr<IReadDataSchema> FromText(const std::string& text) const override
    {
        // Builds a separate object and leaves this one unchanged, so one schema can serve as the
        // factory for others.
        return std::make_shared<CTextDataSchema>(text);
    }

private:
    std::string m_text;
};

// Backs nothing up: the set-up stops before it changes a star schema whose
// tables hold logs, and tables without rows need no backup.
class CEmptyLogBackup : public IUpgradeLogMapper::ILogBackup
{
public:
    // Constant, in keeping with a backup that creates no table.
    bool BackupTableExisted() const override { return false; }
    void BackupOldLogs(const Brix::Common::Database::CStarSchemaComparison&, std::uint64_t,
                       IUpgradeLogMapper&, const std::shared_ptr<IReadDataSchema>&) override
    {
    }
    Brix::Common::Database::BackupReader ReadOldLogs(std::int32_t, std::int64_t, std::int64_t) override
    {
        // The reader leaves the caller's vector untouched and returns a default batch on every
        // call, whatever log type and bounds were asked for.
        return [](std::vector<Brix::Common::Database::CBackedUpRow>&)
        { return Brix::Common::Database::CBackupBatch{}; };
    }
    void DropBackupTable() override {}
};

}  // namespace

CUpgradeLogMapper::CUpgradeLogMapper(DatabaseType databaseType,
                                     std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_databaseType(databaseType), m_pool(std::move(pool))
{
}

std::int32_t CUpgradeLogMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::UpgradeLogMapper);
}

std::shared_ptr<Brix::Common::Database::IStarSchema> CUpgradeLogMapper::GetStarSchema(
    const std::string& document)
{
    // Each call builds a new model, which shares the pool with this mapper.
    return std::make_shared<CStarSchema>(m_databaseType, m_pool, document);
}

std::shared_ptr<Brix::Common::Database::IStarSchema> CUpgradeLogMapper::GetProgramStarSchema()
{
    // Calls the virtual GetStarSchema, so a subclass that overrides it also changes the program's
    // schema.
    return GetStarSchema(GetStarSchemaDocument());
}

std::string CUpgradeLogMapper::GetProgramStarSchemaDocument()
{
    return GetStarSchemaDocument();
}

std::shared_ptr<IUpgradeLogMapper::ILogBackup> CUpgradeLogMapper::CreateLogBackup()
{
    // A new object per call costs nothing in consistency, because the backup has no state to
    // share.
    return std::make_shared<CEmptyLogBackup>();
}

std::shared_ptr<IReadDataSchema> CUpgradeLogMapper::GetDataSchema()
{
    return std::make_shared<CTextDataSchema>("{}");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
