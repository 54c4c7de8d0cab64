#pragma once

#include <memory>
#include <string>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Passes its input's "columns" through and adds, per "bits" entry, the
/// network-order bytes of the column's IP address texts: 16 for IPv6, 4
/// for IPv4, none for a text that is no address; null stays null.
class CIPAddressOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

private:
    std::shared_ptr<COperator> m_input;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
