#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CICUSortKeyTranslator;

/// Adds the collation sort keys of the "icu" text columns: per input row,
/// one output row for each group of languages whose keys are equal, with
/// the group's language mask in "lbits" and a 0/1 flag per "lbitsOpt"
/// language; the other columns are repeated in every row.
class CICUTranslatorEarlyMaterialized final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

private:
    std::shared_ptr<CICUSortKeyTranslator> m_translator;
    std::shared_ptr<COperator> m_input;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
