#pragma once

// Failures of stored routines on demand, for the retry tests of storages
// that run on a pool: a wrapped routine first records its call, then fails
// while the calls so far do not exceed the planned number of failures. The
// records live in non-transactional tables, so the roll-back of a failed
// attempt keeps them.

#include <string>

#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

class CRoutineFaults
{
public:
    explicit CRoutineFaults(std::string connectionString) : m_connectionString(std::move(connectionString))
    {
        ExecuteOn(
            m_connectionString,
            "CREATE TABLE test_fault_plan (routine VARCHAR(64) NOT NULL PRIMARY KEY, failures INT NOT NULL, "
            "state CHAR(5) NOT NULL, code INT NOT NULL, message VARCHAR(128) NOT NULL) ENGINE=MyISAM");
        ExecuteOn(m_connectionString,
                  "CREATE TABLE test_fault_calls (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY, routine "
                  "VARCHAR(64) NOT "
                  "NULL) ENGINE=MyISAM");
        // A deadlock victim's state, or the state of a routine's own error.
        ExecuteOn(m_connectionString,
                  "CREATE PROCEDURE usp_test_fault(IN _routine VARCHAR(64)) BEGIN "
                  "DECLARE _code INT; DECLARE _deadlock INT; DECLARE _message VARCHAR(128); "
                  "INSERT INTO test_fault_calls (routine) VALUES (_routine); "
                  "SET _code = (SELECT code FROM test_fault_plan WHERE routine = _routine AND failures >= "
                  "(SELECT COUNT(*) FROM test_fault_calls WHERE routine = _routine)); "
                  "SET _deadlock = (SELECT state = '40001' FROM test_fault_plan WHERE routine = _routine); "
                  "SET _message = (SELECT message FROM test_fault_plan WHERE routine = _routine); "
                  "IF _code IS NOT NULL AND _deadlock THEN "
                  "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = _code, MESSAGE_TEXT = _message; "
                  "ELSEIF _code IS NOT NULL THEN "
                  "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = _code, MESSAGE_TEXT = _message; "
                  "END IF; END");
    }

    /// Makes the routine record its calls and consult the plan first.
    void Wrap(const std::string& routine)
    {
        otl_connect connection;
        connection.rlogon(m_connectionString.c_str(), 0);
        const auto rows = ResultRows(connection, "SHOW CREATE PROCEDURE " + routine);
        connection.logoff();
        std::string text = rows.at(0).at(2);
        const auto begin = text.find("BEGIN");
        text.insert(begin + 5, " CALL usp_test_fault('" + routine + "');");
        ExecuteOn(m_connectionString, "DROP PROCEDURE " + routine);
        ExecuteOn(m_connectionString, text);
    }

    /// The routine's first `failures` calls from now on fail with the error.
    void Plan(const std::string& routine, int failures, int code, const std::string& message,
              const std::string& state = "40001")
    {
        ExecuteOn(m_connectionString, "DELETE FROM test_fault_calls");
        ExecuteOn(m_connectionString, "REPLACE INTO test_fault_plan VALUES ('" + routine + "', " +
                                          std::to_string(failures) + ", '" + state + "', " +
                                          std::to_string(code) + ", '" + message + "')");
    }

    /// Calls of the routine since the last plan.
    int Calls(const std::string& routine) const
    {
        return std::stoi(QueryText(
            m_connectionString,
            "SELECT CAST(COUNT(*) AS CHAR) FROM test_fault_calls WHERE routine = '" + routine + "'"));
    }

    void Clear()
    {
        ExecuteOn(m_connectionString, "DELETE FROM test_fault_plan");
        ExecuteOn(m_connectionString, "DELETE FROM test_fault_calls");
    }

private:
    std::string m_connectionString;
};

}  // namespace Brix::Testing
