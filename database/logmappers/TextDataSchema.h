/*
 * Declares a schema whose only state is a string, set at construction and handed back unchanged.
 * Writing it out with ToText and passing the result to FromText gives an equal schema, which lets
 * a stored text be carried along without being understood.
 */
#pragma once

#include <string>

#include "database/logmappers/interfaces/UpgradeLogMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// A read data schema kept as its stored text, without selects of its own:
/// every select of a log type fails as for a log type without a factory.
class CTextDataSchema : public IReadDataSchema
{
public:
    // Taken by value and moved, so a caller that passes a temporary pays for no copy of what can
    // be a long text.
    explicit CTextDataSchema(std::string text) : m_text(std::move(text)) {}

    SelectAndStream GetReadSelectObject(CTransaction& transaction, std::int32_t logType, std::int64_t from,
                                        std::int64_t to, std::vector<LogRow>& rows) override;
    SelectAndStream GetReadRowLengthSelectObject(CTransaction& transaction, std::int32_t logType,
                                                 std::int64_t from, std::int64_t to,
                                                 std::vector<LogRow>& rows) override;
    SelectAndStream GetReadByPrimarySelectObject(CTransaction& transaction, std::int32_t logType,
                                                 std::int64_t primaryKey, std::vector<LogRow>& rows) override;
    SelectAndStream GetReadStateByUuidSelectObject(CTransaction& transaction, std::int32_t logType,
                                                   const std::string& uuid,
                                                   std::vector<LogRow>& rows) override;
    SelectAndStream GetTopOffsetSelectObject(CTransaction& transaction, std::int32_t logType,
                                             std::vector<LogRow>& rows) override;
    // Returns a copy, so the result stays valid after the schema is gone.
    std::string ToText() const override { return m_text; }
    std::shared_ptr<IReadDataSchema> FromText(const std::string& text) const override;

private:
    // No method writes to it after construction, so concurrent calls of ToText need no lock.
    std::string m_text;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
