// brix-dbinstall: creates the server's database before its first start.
//
// The connection string is taken from the start-up configuration file of the
// server (--startup-configuration FILE, keys DatabaseType and
// DatabaseConnectionString) or from the environment variable
// BRIX_DB_CONNECTION (MySQL); never from the command line, where other users
// could read it. The password is never printed.
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "database/installer/DatabaseInstaller.h"
#include "database/installer/LogQueueTable.h"
#include "database/installer/ServerCertificate.h"
#include "database/odbc/OtlConnect.h"
#include "database/routines/RoutineScripts.h"
#include "infrastructure/installconfig/InstallConfigurationImpl.h"

namespace
{
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

// Goes to standard error, together with exit status 2, for wrong arguments or a missing
// BRIX_DB_CONNECTION.
constexpr const char* kUsage =
    "usage: brix-dbinstall [--startup-configuration FILE] [--install-configuration FILE]\n"
    "       brix-dbinstall --print-tables mysql|mssql\n"
    "       brix-dbinstall --print-routines mysql|mssql\n"
    "Without --startup-configuration the MySQL connection string is read from BRIX_DB_CONNECTION.\n"
    "The server certificate's authority goes to the program-data directory of the install configuration\n"
    "(--install-configuration, else the installed one).\n";

// Strips blanks, tabs, carriage returns and line feeds at both ends and keeps those inside. The
// carriage return matters for files with Windows line ends, because getline removes only the line
// feed. Text of nothing else gives an empty string.
std::string Trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    // Both positions are inclusive, hence the plus one: for " a b " begin is 1 and end is 3, which
    // gives the three characters "a b".
    return text.substr(begin, end - begin + 1);
}

// Reads "key = value" lines; DatabaseType is a name or a number.
bool ReadStartupConfiguration(const std::string& path, std::string& connection, DatabaseType& type)
{
    std::ifstream in(path);
    if (!in)
    {
        std::cerr << "brix-dbinstall: cannot read the start-up configuration " << path << "\n";
        return false;
    }
    std::string line, typeText;
    while (std::getline(in, line))
    {
        // Splits at the first equals sign only, as a connection string holds more of them:
        // "DatabaseConnectionString = Driver=X;Pwd=y" yields the value "Driver=X;Pwd=y". Lines
        // without one, such as section headings, are skipped.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        // Keys are compared with exact case, unknown ones are ignored, and a repeated key keeps
        // its last value.
        if (key == "DatabaseConnectionString")
            connection = value;
        else if (key == "DatabaseType")
            typeText = value;
    }
    // A file without a DatabaseType leaves typeText empty and ends in the error branch as well, so
    // no engine is assumed here.
    if (typeText == "MySqlOdbc" || typeText == "1")
        type = DatabaseType::MySQL;
    else if (typeText == "MSSQLOdbc" || typeText == "3")
        type = DatabaseType::MSSQL;
    else
    {
        std::cerr << "brix-dbinstall: unsupported DatabaseType '" << typeText << "' in " << path << "\n";
        return false;
    }
    if (connection.empty())
    {
        std::cerr << "brix-dbinstall: no DatabaseConnectionString in " << path << "\n";
        return false;
    }
    return true;
}

// Needs no database connection. Since main has already checked the option, whatever is not
// --print-tables means the routines.
int PrintText(const std::string& what, const std::string& engine)
{
    DatabaseType type;
    if (engine == "mysql")
        type = DatabaseType::MySQL;
    else if (engine == "mssql")
        type = DatabaseType::MSSQL;
    else
    {
        std::cerr << kUsage;
        return 2;
    }
    if (what == "--print-tables")
        std::cout << Brix::Database::Installer::GetTablesScript(type)
                  << Brix::Database::Installer::GetLogQueueTableScript(type);
    else
        std::cout << (type == DatabaseType::MySQL ? Brix::Database::Routines::GetMySqlRoutineScript()
                                                  : Brix::Database::Routines::GetMsSqlRoutineScript());
    return 0;
}

// The server's endpoints need a certificate: settings without one get a
// certificate of a new authority kept in the installation's program-data
// directory. Without an install configuration there is no such directory
// and no scramble key table, and the server cannot start either.
std::string MakeServerCertificate(otl_connect& db, DatabaseType type, std::string path)
{
    namespace Unix = Products::Common::Brix::InstallConfiguration::Platform::Unix;
    // An empty path means that --install-configuration was not given.
    if (path.empty())
        path = Unix::CInstallConfigurationImpl::GetConfigFilePath("Telvane", "Server");
    std::shared_ptr<Unix::CInstallConfigurationImpl> installation;
    // An unreadable install configuration costs only the certificate: the warning is printed, the
    // finished database installation stands and the program still exits with 0. Errors of
    // EnsureServerCertificate below lie outside this block, so they reach the handler in main and
    // give 1.
    try
    {
        installation = Unix::CInstallConfigurationImpl::Create(true, "Telvane", "Server", path);
    }
    catch (const std::exception& e)
    {
        std::cerr << "brix-dbinstall: no server certificate made, the install configuration " << path
                  << " cannot be read: " << e.what() << "\n";
        return {};
    }
    if (!Brix::Database::Installer::EnsureServerCertificate(db, type,
                                                            installation->GetProgramDataDirectory()))
        return {};
    // "Certificates/" is appended directly, so the message relies on the directory ending with a
    // slash.
    return "Server certificate made; its authority is kept in " + installation->GetProgramDataDirectory() +
           "Certificates/.\n";
}

}  // namespace

// Exits with 0 on success, 1 when the start-up configuration or the database work fails, and 2
// when the arguments or the environment variable are unusable.
int main(int argc, char** argv)
{
    std::string connection;
    // Stays in force for the environment route, which names no engine; the start-up configuration
    // replaces it.
    DatabaseType type = DatabaseType::MySQL;
    // The printing modes take exactly one engine name. With any other number of arguments they
    // fall through to the loop below, which rejects them with the usage text.
    if (argc == 3 && (std::string(argv[1]) == "--print-tables" || std::string(argv[1]) == "--print-routines"))
        return PrintText(argv[1], argv[2]);
    std::string startupConfiguration, installConfiguration;
    // Options come in pairs of name and value, so a name without a value ends in the usage text.
    // If an option is repeated, its last value counts.
    for (int i = 1; i < argc; i += 2)
    {
        const std::string option = argv[i];
        if (i + 1 >= argc || (option != "--startup-configuration" && option != "--install-configuration"))
        {
            std::cerr << kUsage;
            return 2;
        }
        (option == "--startup-configuration" ? startupConfiguration : installConfiguration) = argv[i + 1];
    }
    if (!startupConfiguration.empty())
    {
        if (!ReadStartupConfiguration(startupConfiguration, connection, type))
            return 1;
    }
    else
    {
        const char* value = std::getenv("BRIX_DB_CONNECTION");
        // A variable that is set but empty counts as not set.
        if (value == nullptr || *value == '\0')
        {
            std::cerr << "brix-dbinstall: BRIX_DB_CONNECTION is not set\n" << kUsage;
            return 2;
        }
        connection = value;
    }

    try
    {
        otl_connect db;
        db.rlogon(connection.c_str(), 0);
        // Has to run before the certificate step, which stores its result in the settings that the
        // installation puts into the database.
        const auto outcome = Brix::Database::Installer::InstallDatabase(db, type);
        const std::string certificate = MakeServerCertificate(db, type, installConfiguration);
        db.logoff();
        if (outcome == Brix::Database::Installer::InstallOutcome::Installed)
            std::cout << "Database installed (version "
                      << Brix::Database::Installer::kInstalledDatabaseVersion << ").\n";
        else
            std::cout << "Database already at version "
                      << Brix::Database::Installer::kInstalledDatabaseVersion
                      << "; missing tables created.\n";
        // Empty when no certificate was made, so nothing is added to the output.
        std::cout << certificate;
        return 0;
    }
    catch (const std::exception& e)
    {
        // Errors of the ODBC layer carry the password masked.
        std::cerr << "brix-dbinstall: " << e.what() << "\n";
        return 1;
    }
}
