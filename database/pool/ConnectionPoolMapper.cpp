#include "database/pool/ConnectionPoolMapper.h"

#include <stdexcept>
#include <string>

#include "database/connection/OtlConnectionResource.h"
#include "database/odbc/OtlStream.h"
#include "database/odbc/TextConversion.h"
#include "database/pool/AcquisitionStrategy.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{

COtlConnectionResource& Resource(const std::shared_ptr<Brix::Common::Database::IConnection>& connection)
{
    auto* resource = dynamic_cast<COtlConnectionResource*>(connection.get());
    if (resource == nullptr)
        throw std::runtime_error("The pooled connection is not an ODBC connection resource");
    return *resource;
}

std::string CleanText(const std::string& text)
{
    const std::u16string units = Utf8ToUtf16(text);
    return Utf16ToUtf8(units.data(), units.size());
}

}  // namespace

ConnectionState COtlConnectionPoolMapperBase::CheckConnection(
    const std::shared_ptr<Brix::Common::Database::IConnection>& connection)
{
    COtlConnectionResource& resource = Resource(connection);
    try
    {
        otl_nocommit_stream stream(50, GetCheckStatement(), *resource.GetOtlConnect());
        resource.Commit();
        stream.close();
        return ConnectionState::Ok;
    }
    catch (const otl_exception&)
    {
        return ConnectionState::Failed;
    }
}

std::int32_t COtlConnectionPoolMapperBase::GetMaxConnections(
    const std::shared_ptr<Brix::Common::Database::IConnection>& connection)
{
    COtlConnectionResource& resource = Resource(connection);
    try
    {
        otl_nocommit_stream stream(50, "SELECT @@max_connections", *resource.GetOtlConnect());
        if (stream.eof())
            throw std::runtime_error("Cannot obtain max_connections.");
        int value = 0;
        stream >> value;
        resource.Commit();
        stream.close();
        return value;
    }
    catch (const otl_exception& e)
    {
        std::string text = CleanText(e.msg);
        if (AppendsNativeCode())
            text += " (" + std::to_string(e.code) + ")";
        throw std::runtime_error(text);
    }
}

std::shared_ptr<IAcquisitionStrategy> COtlConnectionPoolMapperBase::CreateAcquisitionStrategy()
{
    return std::make_shared<CAcquisitionStrategyFloatingPoolSize>(8, 24, 2);
}

void COtlConnectionPoolMapperBase::ResetSession(
    const std::shared_ptr<Brix::Common::Database::IConnection>& connection)
{
    COtlConnectionResource& resource = Resource(connection);
    otl_connect& connect = *resource.GetOtlConnect();
    if (connect.connected == 0)
        return;
    connect.rollback();
    connect.direct_exec(GetResetStatement());
    // The isolation level is also the resource's own record: bring both in line.
    resource.SetIsolationLevel(Brix::Common::Database::IsolationLevel::ReadCommitted);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
