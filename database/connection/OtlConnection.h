#pragma once

#include <memory>

#include "database/connection/Connection.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// A connection that statement streams can run on.
class IOtlConnection : public virtual Brix::Common::Database::IConnection
{
public:
    ~IOtlConnection() override = default;

    virtual std::shared_ptr<otl_connect> GetOtlConnect() = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
