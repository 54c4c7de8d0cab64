#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Reduces its input to the distinct tuples of the "columns" codes; each
/// tuple keeps its first row, and the rows come out in the hash map's order.
class CDistinct final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

private:
    std::shared_ptr<COperator> m_input;
};

/// The distinct tuples in order of first occurrence, numbered from 50 in
/// the "sid" column, with the position map of every input row.
class CDistinctWithPos final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

private:
    std::shared_ptr<COperator> m_input;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
