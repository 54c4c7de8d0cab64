/*
 * Checks that the seeded database is usable before other tests build on it: the administrator's
 * row loads as a record inside a transaction, and the access lists know the users and their
 * rights.
 */
#include <boost/uuid/string_generator.hpp>

#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;

// The fixture's seed loads as records with their guards, and the access lists
// it builds know both users.
TEST_F(CSecurityMapperTest, SeededAdministratorLoadsWithGuardAndPasswordRecord)
{
    EXPECT_EQ(m_mapper->GetMapperType(), 1);
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "FixtureSmokeTest", m_changes.get(), nullptr);
    CSecurityUserRecord administrator;
    // Fatal on failure, because the checks below read the fields that Load fills.
    ASSERT_TRUE(administrator.Load(work, boost::uuids::string_generator()(kAdministrator)));
    EXPECT_EQ(administrator.login, "Administrator");
    EXPECT_TRUE(administrator.native);
    EXPECT_EQ(administrator.guard, kSeedGuard);
    EXPECT_FALSE(administrator.passwordHash.empty());
    // The stored hash must not contain the password in plain text.
    EXPECT_EQ(administrator.passwordHash.find(AdministratorPassword()), std::string::npos);
    EXPECT_TRUE(m_userSecurity->HasUser(kAdministrator));
    // The same question for Office and Lab has to differ, so neither a blanket grant nor a blanket
    // refusal passes.
    EXPECT_TRUE(m_userSecurity->IsUserAuthorized(kOperator, kOffice, true, false, false));
    EXPECT_FALSE(m_userSecurity->IsUserAuthorized(kOperator, kLab, true, false, false));
}

}  // namespace
}  // namespace Brix::Testing
