/*
 * Probes pooled ODBC connections, reads the server's connection limit and returns sessions to a
 * known state between uses. The base class drives these steps, and the MySQL class supplies the
 * reset statements, chosen by whether the server is MariaDB. What must outlast a call, the
 * prepared check statement and the list of reset statements, is kept on the connection resource,
 * so it is built per connection and reused there. The queries run here are followed by a commit so
 * that they leave no open transaction behind.
 */
#include "database/pool/ConnectionPoolMapper.h"

#include <algorithm>
#include <cctype>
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

// A null pointer and a connection of another type both make the cast yield null, so both raise the
// same error. The returned reference is valid only while the caller keeps the shared pointer.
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

// Database errors, including one from the commit, become Failed. A connection of the wrong type
// raises instead, because the cast runs before the try block.
ConnectionState COtlConnectionPoolMapperBase::CheckConnection(
    const std::shared_ptr<Brix::Common::Database::IConnection>& connection)
{
    COtlConnectionResource& resource = Resource(connection);
    // The statement is prepared at a connection's first check and kept, so
    // that every later check costs the server one execution and the commit.
    std::unique_ptr<otl_nocommit_stream>& statement = resource.GetCheckStatement();
    try
    {
        if (statement)
            statement->rewind();
        else
            statement =
                std::make_unique<otl_nocommit_stream>(50, GetCheckStatement(), *resource.GetOtlConnect());
        resource.Commit();
        // Closes the cursor but keeps the stream object, which the next check rewinds instead of
        // preparing again.
        statement->close_cursor();
        return ConnectionState::Ok;
    }
    catch (const otl_exception&)
    {
        // The connection is replaced; its statement is not run again.
        statement.reset();
        return ConnectionState::Failed;
    }
}

// An empty result raises a runtime_error, which the handler below does not catch, so its text
// reaches the caller unchanged. Driver errors are converted to runtime_error there.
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
        // With the code appended, message "Lost connection" and code 2013 become "Lost connection
        // (2013)".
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
    // A closed connection has no server session to reset, and its change marks stay as they are.
    if (connect.connected == 0)
        return;
    // Pending work is rolled back before the settings are touched, so the reset statements do not
    // run inside the previous user's transaction.
    if (connect.has_pending_work())
    {
        resource.Rollback();
        // A roll-back that failed while an exception was unwinding did not
        // raise, but the connection is marked: it is replaced, not reset.
        if (resource.GetEvictionInfo()->recycleMandatory)
            return;
    }
    if (connect.session_changed())
    {
        SessionResetState& state = resource.GetSessionResetState();
        // The list is built at the first reset that needs it. If building it raises, the list
        // stays empty and the next reset tries again.
        if (state.statements.empty())
            state.statements = CreateResetStatements(connect);
        for (const std::string& statement : state.statements)
            connect.direct_exec(statement.c_str());
        // The isolation level is also the resource's own record: bring both in line.
        resource.SetIsolationLevel(Brix::Common::Database::IsolationLevel::ReadCommitted);
    }
    // Reached only when the steps above did not raise or return early, so a session whose reset
    // failed is not marked as reset.
    connect.mark_session_reset();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl

namespace Brix::Database::DALOdbcOtlMySQL::Common
{

bool COtlMySQLConnectionPoolMapper::IsMariaDb(const std::string& version, const std::string& versionComment)
{
    auto names = [](std::string text)
    {
        // The unsigned char parameter matters: tolower is undefined for negative values other than
        // EOF, which a plain char can hold for non-ASCII bytes.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text.find("mariadb") != std::string::npos;
    };
    // Either text is enough: a comment of "MariaDB Server" is lowered to "mariadb server" and
    // matches even if the version is a bare number.
    return names(version) || names(versionComment);
}

std::vector<std::string> COtlMySQLConnectionPoolMapper::GetResetStatements(bool mariaDb)
{
    std::string settings =
        "SET SESSION autocommit=0, foreign_key_checks=DEFAULT, unique_checks=DEFAULT, sql_mode=DEFAULT, "
        "time_zone=DEFAULT, innodb_lock_wait_timeout=DEFAULT, lock_wait_timeout=DEFAULT, "
        "group_concat_max_len=DEFAULT, sql_safe_updates=DEFAULT, sql_select_limit=DEFAULT, "
        "max_join_size=DEFAULT, sql_auto_is_null=DEFAULT, big_tables=DEFAULT, ";
    // The two servers name their statement time limit differently. An unknown variable fails the
    // whole SET, so the wrong choice would leave the other settings unreset too.
    settings += mariaDb ? "max_statement_time=DEFAULT" : "max_execution_time=DEFAULT";
    return {kIsolationStatement, settings};
}

std::vector<std::string> COtlMySQLConnectionPoolMapper::CreateResetStatements(otl_connect& connect)
{
    std::string version;
    std::string comment;
    {
        otl_nocommit_stream stream(1, kServerQuery, connect);
        // Without a row both strings stay empty, and the MySQL form of the statements is chosen.
        if (!stream.eof())
            stream >> version >> comment;
        stream.close();
    }
    connect.commit();
    return GetResetStatements(IsMariaDb(version, comment));
}

}  // namespace Brix::Database::DALOdbcOtlMySQL::Common
