#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/etl/plan/ForeachFunction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CAbstractDictionary;
class CBRIXTranslator;

/// The cause of every input row as text: the first source column that
/// holds a value gives either its text once (language -1) or, for a
/// resource identifier, its text in every language of the "rid2string"
/// translator; each output row names its input row.
class CTransformRID2String final : public CForeachFunction
{
public:
    CTransformRID2String();

    void Process(AbstractTable& input, AbstractTable& output,
                 std::vector<std::uint64_t>& rowPositions) override;
    void GetResultColumns(AbstractTable& input, std::vector<ColumnSpec>& columns) override;
    void GetOwnTableColumns(std::vector<ColumnSpec>& columns) override;

    std::shared_ptr<CBRIXTranslator> translator;
    std::vector<std::string> sourceColumns;
    std::string causeColumn;
    std::string languageColumn;
    std::string groupColumn;
    std::string flagColumn;
    std::shared_ptr<CAbstractDictionary> causeDictionary;

private:
    void TakeNames(std::size_t parameterCount);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
