#pragma once

// The installed scratch database of the change-log test mapper and type
// lookup tests, one per suite, with helpers that read committed rows.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/odbc/OtlConnect.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{

class StaticObjectsDatabaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new CPooledScratchDatabase("brixstaticobjects");
        InstallFromTemplate(s_db->Cs());
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    /// The committed rows of the query as "a|b;c|d", read on a connection of
    /// its own.
    static std::string Committed(const std::string& sql) { return CommittedRowsText(s_db->Cs(), sql); }
    static void Execute(const std::string& sql) { ExecuteOn(s_db->Cs(), sql); }

    static CPooledScratchDatabase* s_db;
};

inline CPooledScratchDatabase* StaticObjectsDatabaseTest::s_db = nullptr;

}  // namespace Brix::Testing
