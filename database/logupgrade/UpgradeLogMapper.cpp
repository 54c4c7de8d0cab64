#include "database/logupgrade/UpgradeLogMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

// A star schema known only by its document text: two schemas are equal when
// their texts are; a different text reports changed logs without naming
// tables, which the program cannot migrate until it knows its log tables.
class CDocumentStarSchema : public Brix::Common::Database::IStarSchema
{
public:
    explicit CDocumentStarSchema(std::string document) : m_document(std::move(document)) {}

    Brix::Common::Database::CStarSchemaComparison Compare(const IStarSchema& other) const override
    {
        Brix::Common::Database::CStarSchemaComparison result;
        const auto* known = dynamic_cast<const CDocumentStarSchema*>(&other);
        if (known == nullptr || known->m_document != m_document)
            result.logsChanged = true;
        return result;
    }
    void DestroyTables(const std::vector<std::string>&) override {}
    void CreateTables(const std::vector<std::string>&, bool) override {}
    void CreateIndices(const std::vector<std::string>&) override {}

private:
    std::string m_document;
};

class CTextDataSchema : public IReadDataSchema
{
public:
    explicit CTextDataSchema(std::string text) : m_text(std::move(text)) {}
    std::string ToText() const override { return m_text; }
    std::shared_ptr<IReadDataSchema> FromText(const std::string& text) const override
    {
        return std::make_shared<CTextDataSchema>(text);
    }

private:
    std::string m_text;
};

// The program's star schema holds no log table, so there is nothing to back up.
class CEmptyLogBackup : public IUpgradeLogMapper::ILogBackup
{
public:
    bool BackupTableExisted() const override { return false; }
    void BackupOldLogs(const Brix::Common::Database::CStarSchemaComparison&, std::uint64_t,
                       IUpgradeLogMapper&, const std::shared_ptr<IReadDataSchema>&) override
    {
    }
    Brix::Common::Database::BackupReader ReadOldLogs(std::int32_t, std::int64_t, std::int64_t) override
    {
        return [](std::vector<Brix::Common::Database::CBackedUpRow>&)
        { return Brix::Common::Database::CBackupBatch{}; };
    }
    void DropBackupTable() override {}
};

}  // namespace

const char* const CUpgradeLogMapper::kProgramStarSchemaDocument = "{\"starschema\":{\"logtypes\":[]}}";

std::int32_t CUpgradeLogMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::UpgradeLogMapper);
}

std::shared_ptr<Brix::Common::Database::IStarSchema> CUpgradeLogMapper::GetStarSchema(
    const std::string& document)
{
    return std::make_shared<CDocumentStarSchema>(document);
}

std::shared_ptr<Brix::Common::Database::IStarSchema> CUpgradeLogMapper::GetProgramStarSchema()
{
    return GetStarSchema(kProgramStarSchemaDocument);
}

std::string CUpgradeLogMapper::GetProgramStarSchemaDocument()
{
    return kProgramStarSchemaDocument;
}

std::shared_ptr<IUpgradeLogMapper::ILogBackup> CUpgradeLogMapper::CreateLogBackup()
{
    return std::make_shared<CEmptyLogBackup>();
}

std::shared_ptr<IReadDataSchema> CUpgradeLogMapper::GetDataSchema()
{
    return std::make_shared<CTextDataSchema>("{}");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
