// The console's refresh tokens: one row per issued token, kept by its digest
// only. Writing keeps at most ten per user; reading one by its digest also
// makes the security context of its user.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "database/dal/UuidText.h"
#include "database/mappers/certificates/CertificateDates.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/RefreshTokenStatements.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "database/mappers/securitymanagement/UuidTextBinding.h"
#include "database/odbc/OtlStream.h"
#include "database/reportprefilter/OtlDateTimeToUtcTime.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Database::RefreshTokenData;
using UTCTime = Brix::Common::DataDefinition::Common::UTCTime;

// The names label the work in the database layer. Four of them go to CTransaction through
// RunInTransaction; kReadName goes into the frame options instead, as both the modifier operation
// and the work name.
constexpr const char* kWriteName = "CSecurityManagementMapper::WriteRefreshToken";
constexpr const char* kDeleteName = "CSecurityManagementMapper::DeleteRefreshToken";
constexpr const char* kReadName = "CSecurityManagementMapper::ReadRefreshToken";
constexpr const char* kReadAllName = "CSecurityManagementMapper::ReadRefreshTokens";
constexpr const char* kCleanName = "CSecurityManagementMapper::CleanOutdatedSecurityTokens";

/// How many tokens a user keeps; writing one more drops the earliest expiring.
constexpr std::size_t kTokensPerUser = 10;

// The token operations other than the read with its context take no lock:
// one plain transaction per attempt, in the deadlock-retry frame.
template <class Body>
void RunInTransaction(DatabaseType type, const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                      const char* name, const Body& body)
{
    // The lambda may run more than once, as a deadlock repeats it from the start. A body must
    // therefore reset whatever an earlier attempt left in captured variables, as ReadRefreshTokens
    // does with its vector.
    ExecuteWithTransactionRetry(type,
                                [&]
                                {
                                    // Made inside the lambda so that each attempt begins a
                                    // transaction of its own.
                                    CTransaction transaction(pool, name);
                                    body(transaction.GetConnection());
                                    // Reached only when the body returns; an exception from it
                                    // skips the commit.
                                    transaction.Commit();
                                });
}

// Binds the next placeholder as raw bytes. N comes from the array type, so the bound length
// follows the field, and the order of calls must match the order of the placeholders.
template <std::size_t N>
void WriteBytes(otl_nocommit_stream& stream, const std::array<std::uint8_t, N>& bytes)
{
    stream.write_bytes(bytes.data(), static_cast<long long>(N));
}

// A binary column of exactly N bytes; anything else is a broken row.
template <std::size_t N>
void ReadBytes(otl_nocommit_stream& stream, std::array<std::uint8_t, N>& bytes, const char* column)
{
    // Read into a string first because its length shows what the column really held. With N = 16,
    // a value of 15 bytes throws with "holds 15 bytes instead of 16"; a longer one would otherwise
    // be copied past the end of the array.
    std::string value;
    stream >> value;
    if (value.size() != N)
        throw std::runtime_error(std::string("CSecurityManagementMapper: refresh token column ") + column +
                                 " holds " + std::to_string(value.size()) + " bytes instead of " +
                                 std::to_string(N));
    std::copy(value.begin(), value.end(), bytes.begin());
}

void ReadTime(otl_nocommit_stream& stream, UTCTime& time)
{
    // The stream delivers its own date type, so the value takes a detour through otl_datetime
    // before it becomes a UTCTime.
    otl_datetime value;
    stream >> value;
    OtlDateTimeToUtcTime(value, time);
}

// Locale, connected-from and user agent, in that column order.
void ReadTexts(otl_nocommit_stream& stream, RefreshTokenData& token)
{
    stream >> token.locale >> token.connectedFrom >> token.userAgent;
}

}  // namespace

// Makes room and inserts in one transaction, so the dropped tokens are gone only if the new one is
// stored. The cap runs first and never looks at the new token: it is inserted even if it expires
// before all the others.
void CSecurityManagementMapper::WriteRefreshToken(IAuditLog*, const RefreshTokenData& token)
{
    const CRefreshTokenStatements statements = GetRefreshTokenStatements(m_databaseType);
    RunInTransaction(m_databaseType, m_pool, kWriteName,
                     [&](otl_connect& connection)
                     {
                         // A no-commit stream leaves the commit to the transaction; one that
                         // commits by itself would split the capping from the insert.
                         otl_nocommit_stream cap(1, statements.capQuery.c_str(), connection);
                         WriteBytes(cap, token.userUuid);
                         // Binding the user runs the query, so an end of data at this point means
                         // fewer than ten tokens and nothing to drop. With twelve tokens, the
                         // tenth latest is the third earliest: it and the two before it go, nine
                         // stay, and the insert makes ten. Tokens sharing the tenth's expiration
                         // go as well, which can leave fewer than nine.
                         if (!cap.eof())
                         {
                             // Every token expiring no later than the tenth latest goes,
                             // so the new one makes at most ten.
                             otl_datetime tenth;
                             cap >> tenth;
                             otl_nocommit_stream drop(1, statements.capDelete.c_str(), connection);
                             WriteBytes(drop, token.userUuid);
                             // The time is the last placeholder, and with a buffer of one row
                             // binding it executes the delete.
                             drop << tenth;
                         }

                         // Nine values in the order of the statement's placeholders: user,
                         // session, digest, creation, expiration, the three texts and the flag as
                         // 1 or 0. The row is sent once the ninth is bound, so a new column needs
                         // its value here at the matching position.
                         otl_nocommit_stream insert(1, statements.insert.c_str(), connection);
                         WriteBytes(insert, token.userUuid);
                         WriteBytes(insert, token.sessionUuid);
                         WriteBytes(insert, token.tokenHash);
                         insert << UtcTimeToOtlDateTime(token.creationTime)
                                << UtcTimeToOtlDateTime(token.expirationTime) << token.locale
                                << token.connectedFrom << token.userAgent
                                << (token.twoFactorAuthPerformed ? 1 : 0);
                     });
}

// The user and the digest must both match, so a digest alone cannot remove another user's token.
// The number of deleted rows is not looked at: a token that is already gone ends like a successful
// delete.
void CSecurityManagementMapper::DeleteRefreshToken(IAuditLog*, const std::string& userUuid,
                                                   const TokenDigest& tokenHash)
{
    const CRefreshTokenStatements statements = GetRefreshTokenStatements(m_databaseType);
    RunInTransaction(m_databaseType, m_pool, kDeleteName,
                     [&](otl_connect& connection)
                     {
                         otl_nocommit_stream stream(1, statements.deleteOne.c_str(), connection);
                         BindUuidText(stream, userUuid);
                         WriteBytes(stream, tokenHash);
                     });
}

// Binds no user, so one call covers the outdated tokens of all users. The caller chooses the
// limit; the clock is not read here.
void CSecurityManagementMapper::CleanOutdatedSecurityTokens(const UTCTime& limit)
{
    const CRefreshTokenStatements statements = GetRefreshTokenStatements(m_databaseType);
    RunInTransaction(m_databaseType, m_pool, kCleanName,
                     [&](otl_connect& connection)
                     {
                         otl_nocommit_stream stream(1, statements.deleteOutdated.c_str(), connection);
                         stream << UtcTimeToOtlDateTime(limit);
                     });
}

// The two-factor flag is not among the columns read, so twoFactorAuthPerformed keeps whatever a
// new RefreshTokenData holds. A user without tokens gives an empty vector.
std::vector<RefreshTokenData> CSecurityManagementMapper::ReadRefreshTokens(const std::string& userUuid)
{
    const CRefreshTokenStatements statements = GetRefreshTokenStatements(m_databaseType);
    // Converted once, ahead of the transaction: the 16 bytes serve both as the bound key and as
    // the userUuid of every row.
    const boost::uuids::uuid parsed = ParseUuidText(userUuid);
    std::array<std::uint8_t, 16> user{};
    std::copy(parsed.begin(), parsed.end(), user.begin());
    std::vector<RefreshTokenData> tokens;
    RunInTransaction(m_databaseType, m_pool, kReadAllName,
                     [&](otl_connect& connection)
                     {
                         // A repeated attempt must start empty. If four rows were read before a
                         // deadlock, they would otherwise appear twice in the result.
                         tokens.clear();
                         // Only a size hint; the loop takes further rows if there are more.
                         tokens.reserve(kTokensPerUser);
                         otl_nocommit_stream stream(1, statements.selectByUser.c_str(), connection);
                         WriteBytes(stream, user);
                         while (!stream.eof())
                         {
                             RefreshTokenData& token = tokens.emplace_back();
                             token.userUuid = user;
                             // The reads follow the statement's column order: session, digest, the
                             // two times, then the texts. The user is not selected, which is why
                             // it is set from the parameter.
                             ReadBytes(stream, token.sessionUuid, "session_uuid");
                             ReadBytes(stream, token.tokenHash, "token_hash");
                             ReadTime(stream, token.creationTime);
                             ReadTime(stream, token.expirationTime);
                             ReadTexts(stream, token);
                         }
                     });
    return tokens;
}

// Needs the full frame, unlike the other token operations, because it also adds the user to the
// access lists through the modifier. An unknown digest returns false and leaves both outputs
// alone. No expiration is compared here; the caller receives it in the token.
bool CSecurityManagementMapper::ReadRefreshToken(IAuditLog* auditLog, const TokenDigest& tokenHash,
                                                 RefreshTokenData& token, UserContextPtr& context)
{
    const CRefreshTokenStatements statements = GetRefreshTokenStatements(m_databaseType);
    FrameOptions options;
    options.auditLog = auditLog;
    // A non-null name makes the frame open the modifier; without it frame.modifier would be null
    // at AddAclUser below.
    options.modifierOperation = kReadName;
    options.staffLock = true;
    options.workName = kReadName;

    // The outputs change only when an attempt has found the token and
    // committed.
    bool found = false;
    RefreshTokenData read;
    UserContextPtr made;
    RunFrame(options,
             [&](FrameContext& frame)
             {
                 // Reset for each attempt. If the first one found the token but failed to commit,
                 // and the token was deleted before the second, the early return would otherwise
                 // leave found true with stale data.
                 found = false;
                 std::vector<RefreshTokenData> rows;
                 {
                     // The enclosing block closes the stream before user.Load runs its own
                     // statements on the same work.
                     otl_nocommit_stream stream(1, statements.selectByHash.c_str(),
                                                frame.work.GetConnection());
                     WriteBytes(stream, tokenHash);
                     while (!stream.eof())
                     {
                         RefreshTokenData& row = rows.emplace_back();
                         row.tokenHash = tokenHash;
                         // This column order differs from ReadRefreshTokens: the user comes first,
                         // the digest is not selected because it is the key, and the two-factor
                         // flag follows the texts.
                         ReadBytes(stream, row.userUuid, "user_uuid");
                         ReadBytes(stream, row.sessionUuid, "session_uuid");
                         ReadTime(stream, row.creationTime);
                         ReadTime(stream, row.expirationTime);
                         ReadTexts(stream, row);
                         int twoFactor = 0;
                         stream >> twoFactor;
                         row.twoFactorAuthPerformed = twoFactor != 0;
                     }
                 }
                 // No token: the read-only work commits as it is, which
                 // leaves both hierarchies as they were, where a roll-back
                 // would have them copied or loaded again.
                 if (rows.empty())
                     return;
                 // Two rows may belong to different users, so none is picked; the throw leaves the
                 // caller's outputs unchanged.
                 if (rows.size() > 1)
                     throw std::runtime_error(
                         "CSecurityManagementMapper::ReadRefreshToken: More than one refresh token found for "
                         "the same hash");

                 const std::string userText = UuidBytesToText(rows.front().userUuid);
                 CSecurityUserRecord user;
                 // A token whose user cannot be loaded is an error, not the quiet false of an
                 // unknown digest.
                 if (!user.Load(frame.work, userText))
                     throw std::runtime_error("CSecurityManagementMapper::ReadRefreshToken: Unknown user.");
                 // The second factor counts only while the user still has it on.
                 made = MakeUserContext(userText, user.login, !user.native,
                                        rows.front().twoFactorAuthPerformed && user.twoFactorAuthEnabled);
                 frame.modifier->AddAclUser(userText);
                 read = rows.front();
                 // Set last, after the steps that can throw.
                 found = true;
             });
    if (found)
    {
        token = read;
        context = made;
    }
    return found;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
