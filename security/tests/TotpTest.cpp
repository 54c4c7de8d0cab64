// The TOTP engine against the published HOTP and TOTP vectors and an
// independent generator, and the TOTP second factor through enrolment,
// checks, replays, lock-out, unlock and removal on an injected clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/testing/LogCapture.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "security/TotpBasedTwoFactorAuth.h"
#include "security/TotpTwoFactorAuthentication.h"

namespace
{

using Brix::Security::Server::CTotpBasedTwoFactorAuth;
using CTotpKind = Brix::Security::Server::CServerSecurityModule::CTotpTwoFactorAuthentication;

// The twenty ASCII bytes are the key itself, not a base32 form of it; the expected codes below
// hold for this key alone.
const std::string kRfcKey = "12345678901234567890";

// Returns whatever second a test has put into `now`, so time stands still until a test moves it,
// forwards or back.
class CFixedClock : public CTotpBasedTwoFactorAuth::ITimeProvider
{
public:
    std::int64_t Now() const override { return now; }
    std::int64_t now = 0;
};

// Receives the values LoadDataFromState hands out. `lastUsed` is the replay key, the hash of a
// password and not the password itself.
struct StoredRecord
{
    std::string secret;
    std::int64_t lastFailure = 0;
    std::int64_t lastSuccess = 0;
    std::uint32_t failures = 0;
    std::string lastUsed;
};

// Starts from a fresh record, so a member missing from the state shows up here as zero or empty. A
// damaged state makes the call throw.
StoredRecord Load(const CTotpKind& kind)
{
    StoredRecord record;
    kind.LoadDataFromState(record.secret, record.lastFailure, record.lastSuccess, record.failures,
                           record.lastUsed);
    return record;
}

// The query parameter `name` of a URI.
std::string QueryValue(const std::string& uri, const std::string& name)
{
    // The leading ? or & ties the match to the start of a parameter, so a name that merely ends in
    // `name` is not taken. `name` goes into the pattern unescaped and must hold no regex
    // characters.
    const std::regex pattern("[?&]" + name + "=([^&]*)");
    std::smatch match;
    return std::regex_search(uri, match, pattern) ? match[1].str() : std::string();
}

// A password that differs from `otp` in its first digit.
std::string Altered(std::string otp)
{
    // The digit wraps round, so the result stays six digits: 755224 becomes 855224 and 969429
    // becomes 069429. The text must not be empty.
    otp[0] = static_cast<char>('0' + (otp[0] - '0' + 1) % 10);
    return otp;
}

// Returns what the command writes to standard output, without the line ends at its end. The exit
// status is not looked at, so callers judge by the text.
std::string RunCommand(const std::string& command)
{
    // The deleter closes the pipe on every way out, also when appending to the output throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 128> buffer{};
    // fgets takes at most 127 characters at a time; longer lines arrive in pieces and are joined
    // here.
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        output += buffer.data();
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// Gives the tests one clock and two ways to get a factor object: one freshly enrolled and one that
// carries on from an earlier request.
class TotpTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, so the table is in place before a secret is
    // scrambled or read.
    static void SetUpTestSuite() { Brix::Testing::InstallProjectScrambleKeyTable(); }

    // A kind enrolled for `login` on the test clock, its state as the
    // first log-in left it.
    std::unique_ptr<CTotpKind> Enrolled(const std::string& login = "admin")
    {
        auto kind = std::make_unique<CTotpKind>(clock);
        kind->login = login;
        // Starts as the opposite of what is expected, so the check below fails if the call does
        // not write it.
        bool passed = true;
        // The return value tells whether there is something to store, not whether the password was
        // right. Enrolment creates the secret and the link, so it is true here although the log-in
        // has not passed.
        EXPECT_TRUE(kind->Authenticate(passed));
        EXPECT_FALSE(passed);
        return kind;
    }

    // A new object for the next request, with the stored members of
    // `previous` as the store would copy them in.
    std::unique_ptr<CTotpKind> NextRequest(const CTotpKind& previous, const std::string& otp)
    {
        // Just the login, the lock, the link and the state are carried over. Flags such as
        // StateChanged and SecondFactorRequired start afresh, so a test sees what this request
        // alone did to them.
        auto kind = std::make_unique<CTotpKind>(clock);
        kind->login = previous.login;
        kind->locked = previous.locked;
        kind->appLink = previous.appLink;
        kind->state = previous.state;
        kind->Otp = otp;
        return kind;
    }

    std::shared_ptr<CFixedClock> clock = std::make_shared<CFixedClock>();
};

TEST_F(TotpTest, GenerateOtpGivesTheHotpVectorsOfTheCounters)
{
    const std::array<const char*, 10> expected = {"755224", "287082", "359152", "969429", "338314",
                                                  "254676", "287922", "162583", "399871", "520489"};
    const CTotpBasedTwoFactorAuth engine(kRfcKey);
    // The index in the table is the counter, from 0 to 9.
    for (std::uint64_t counter = 0; counter < expected.size(); ++counter)
        EXPECT_EQ(engine.GenerateOtp(counter), expected[counter]) << "counter " << counter;
}

TEST_F(TotpTest, TheTotpVectorsAreGeneratedAndAcceptedAtTheirTimes)
{
    // The counter is the time divided by 30, rounded down: 59 / 30 is 1, which gives the 287082 of
    // counter 1 in the test above. The last time does not fit into 32 bits, so it also checks that
    // times are handled in 64.
    const struct
    {
        std::int64_t time;
        const char* otp;
    } cases[] = {{59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
                 {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"}};
    CTotpBasedTwoFactorAuth engine(kRfcKey);
    engine.SetTimeProvider(clock);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(engine.GenerateOtp(static_cast<std::uint64_t>(c.time) / 30), c.otp);
        clock->now = c.time;
        EXPECT_TRUE(engine.VerifyOtp(c.otp));
        // Sixty seconds are two whole steps, more than the one neighbouring step that can be
        // accepted.
        clock->now = c.time + 60;
        EXPECT_FALSE(engine.VerifyOtp(c.otp));
    }
}

TEST_F(TotpTest, VerificationAcceptsANeighbouringStepOnlyTenSecondsIntoIt)
{
    // Any step number would do; times are written as 30 * k plus the seconds into step k, so that
    // the rows can be read as offsets.
    const std::int64_t k = 40000000;
    // The rows fit a tolerance of ten seconds either way. At 30k+9, ten seconds earlier is 30k-1,
    // still in step k-1, so that code passes; at 30k+10 it is 30k, and the code is refused. At
    // 30k+20, ten seconds later is 30k+30, the start of step k+1; at 30k+19 it is not. Steps two
    // away are out of reach at either end.
    const struct
    {
        std::int64_t time;
        std::int64_t step;
        bool accepted;
    } cases[] = {
        {30 * k + 5, k - 1, true},   {30 * k + 9, k - 1, true},   {30 * k + 10, k - 1, false},
        {30 * k + 15, k - 1, false}, {30 * k + 15, k, true},      {30 * k + 15, k + 1, false},
        {30 * k + 19, k + 1, false}, {30 * k + 20, k + 1, true},  {30 * k + 25, k + 1, true},
        {30 * k + 5, k - 2, false},  {30 * k + 25, k + 2, false},
    };
    CTotpBasedTwoFactorAuth engine(kRfcKey);
    engine.SetTimeProvider(clock);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "t=30k+" << c.time - 30 * k << " step k" << c.step - k);
        clock->now = c.time;
        EXPECT_EQ(engine.VerifyOtp(engine.GenerateOtp(static_cast<std::uint64_t>(c.step))), c.accepted);
    }
    clock->now = 30 * k;
    // This code is right for the moment, so the refusals below come from its form: spaces are not
    // trimmed, and a short or empty text does not match.
    const std::string code = engine.GenerateOtp(static_cast<std::uint64_t>(k));
    for (const std::string& altered : {" " + code, code + " ", code.substr(0, 5), std::string()})
        EXPECT_FALSE(engine.VerifyOtp(altered)) << "'" << altered << "'";
}

TEST_F(TotpTest, SecretsAreThirtyTwoLettersAndDigitsAndDiffer)
{
    // A fixed secret would pass the pattern, so a second one is drawn to show that they differ.
    const std::string first = CTotpBasedTwoFactorAuth::GenerateSecret();
    EXPECT_THAT(first, testing::MatchesRegex("[A-Za-z0-9]{32}"));
    EXPECT_NE(first, CTotpBasedTwoFactorAuth::GenerateSecret());
}

TEST_F(TotpTest, ReplayKeyIsTheBase64OfTheSha256OfThePassword)
{
    // printf 123456 | sha256sum | xxd -r -p | base64
    EXPECT_EQ(CTotpBasedTwoFactorAuth::HashOtp("123456"), "jZae727K08KaOmKSgOaGzww/XVqGr/PKEgIMkjrcbJI=");
}

TEST_F(TotpTest, TheProvisioningUriEncodesLabelAndIssuer)
{
    // The colon between issuer and login is encoded too. A letter outside ASCII is encoded byte by
    // byte as UTF-8, two escapes for the one letter here, while the marks !'()*-._~ stay as they
    // are and the slash does not.
    const struct
    {
        std::string login;
        std::string label;
    } cases[] = {{"admin", "Varn%20Vardex%3Aadmin"},
                 {"ad min", "Varn%20Vardex%3Aad%20min"},
                 {"j\xC3\xB6rg@corp.example", "Varn%20Vardex%3Aj%C3%B6rg%40corp.example"},
                 {"a!'()*-._~/b", "Varn%20Vardex%3Aa!'()*-._~%2Fb"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.login);
        const auto kind = Enrolled(c.login);
        EXPECT_THAT(kind->appLink, testing::StartsWith("otpauth://totp/" + c.label + "?secret="));
        EXPECT_THAT(kind->appLink, testing::EndsWith("&issuer=Varn%20Vardex&algorithm=SHA1&period=30"));
        // The secret has 32 characters, 256 bits; at 5 bits for each base32 character that makes
        // 51.2, rounded up to 52, and no = padding follows.
        EXPECT_THAT(QueryValue(kind->appLink, "secret"), testing::MatchesRegex("[A-Z2-7]{52}"));
    }
}

TEST_F(TotpTest, AnIndependentGeneratorOnTheUrisSecretGivesTheCodeTheFactorAccepts)
{
    // Stops the test with a clear message when the tool is absent, before its missing output could
    // look like a wrong code.
    ASSERT_EQ(RunCommand("command -v oathtool >/dev/null && echo found"), "found")
        << "oathtool is missing: it is in scripts/packages.txt";
    clock->now = 1767225600;
    auto kind = Enrolled();
    const std::string base32 = QueryValue(kind->appLink, "secret");
    // The tool is given the test clock's second, so both sides compute the same step whatever the
    // real time is. Error output is merged in, so that a complaint of the tool shows up in the
    // failed match below.
    const std::string code =
        RunCommand("oathtool --totp -b " + base32 + " --now=@" + std::to_string(clock->now) + " 2>&1");
    ASSERT_THAT(code, testing::MatchesRegex("[0-9]{6}"));

    // The first accepted password completes enrolment, which is why the link with the secret must
    // be gone afterwards.
    auto next = NextRequest(*kind, code);
    bool passed = false;
    EXPECT_TRUE(next->Authenticate(passed));
    EXPECT_TRUE(passed);
    EXPECT_FALSE(next->SecondFactorRequired);
    EXPECT_TRUE(next->appLink.empty());
}

// One user through enrolment, accepted, replayed, late and early
// passwords, ten failures in a row, the lock and the unlock, on the test
// clock. Every row is one request.
TEST_F(TotpTest, OneUsersChecksInARow)
{
    enum class Code
    {
        Previous,  // the password of the step before the clock's
        Current,
        Next,
        Same,  // the password of the row before
        Wrong,
        Unlock,  // no check: the administrator unlocks
    };
    // Row times are offsets from the start of step k, which makes the step and the second within
    // it easy to work out.
    const std::int64_t k = 50000000;
    // `repeat` sends the row's request that many times. `passed` holds for each of them,
    // `failures` and `locked` for the state after the last. 30k+6 is still within the tolerance
    // for step k-1, so that refusal is due to the replay. 30k+45 is 15 seconds into step k+1, too
    // late for step k, while 30k+55 is 25 seconds into it, late enough for step k+2.
    const struct
    {
        const char* what;
        std::int64_t time;
        Code code;
        int repeat;
        bool passed;
        std::uint32_t failures;
        bool locked;
        bool throwsLocked;
    } rows[] = {
        {"previous step early in a step completes enrolment", 30 * k + 5, Code::Previous, 1, true, 0, false,
         false},
        {"the same password again within its step", 30 * k + 6, Code::Same, 1, false, 1, false, false},
        {"previous step too late", 30 * k + 45, Code::Previous, 1, false, 2, false, false},
        {"next step late in a step", 30 * k + 55, Code::Next, 1, true, 0, false, false},
        {"current step", 30 * k + 95, Code::Current, 1, true, 0, false, false},
        {"nine wrong passwords", 30 * k + 130, Code::Wrong, 9, false, 9, false, false},
        {"the tenth locks", 30 * k + 160, Code::Wrong, 1, false, 10, true, false},
        {"a right password is refused while locked", 30 * k + 190, Code::Current, 1, false, 10, true, true},
        {"unlock", 30 * k + 200, Code::Unlock, 1, false, 0, false, false},
        {"the app's secret still works", 30 * k + 220, Code::Current, 1, true, 0, false, false},
    };

    // Starts before enrolment, so that whatever is logged while the secret is made is captured
    // too.
    Brix::Testing::CLogCapture log;
    auto current = Enrolled();
    const std::string secret = Load(*current).secret;
    // Copied now because the first accepted password clears it, and the log check at the end still
    // needs it.
    const std::string link = current->appLink;
    // Plays the user's app: it has the same secret and computes codes for a given counter, so it
    // needs no clock.
    CTotpBasedTwoFactorAuth engine(secret);
    std::string last;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        clock->now = row.time;
        const std::uint64_t step = static_cast<std::uint64_t>(row.time) / 30;
        for (int i = 0; i < row.repeat; ++i)
        {
            std::string otp;
            switch (row.code)
            {
                case Code::Previous:
                    // At 30k+5 this is the code of step k-1.
                    otp = engine.GenerateOtp(step - 1);
                    break;
                case Code::Current:
                    otp = engine.GenerateOtp(step);
                    break;
                case Code::Next:
                    otp = engine.GenerateOtp(step + 1);
                    break;
                case Code::Same:
                    otp = last;
                    break;
                case Code::Wrong:
                    otp = Altered(engine.GenerateOtp(step));
                    break;
                case Code::Unlock:
                    break;
            }
            auto next = NextRequest(*current, otp);
            if (row.code == Code::Unlock)
            {
                // Unlocking clears the lock and the count of failures but keeps the secret, so the
                // user need not enrol again.
                next->Unlock();
                EXPECT_TRUE(next->StateChanged);
            }
            else if (row.throwsLocked)
            {
                // A refused request must not touch the record; the failure count stays at ten even
                // though a password was typed.
                const std::string before = next->state;
                bool passed = false;
                // EXPECT_THROW looks at the type alone. The inner handler checks the message and
                // the text id, then throws the exception on so that the outer check still sees it.
                EXPECT_THROW(
                    {
                        try
                        {
                            next->Authenticate(passed);
                        }
                        catch (const Brix::Common::Module::CLocalizedException& error)
                        {
                            EXPECT_STREQ(error.what(),
                                         "Perform: User is locked out from two factor authentication");
                            EXPECT_EQ(error.GetLocalizedTextId(), 0x100000801u);
                            throw;
                        }
                    },
                    Brix::Common::Module::CLocalizedException);
                EXPECT_EQ(next->state, before);
            }
            else
            {
                bool passed = !row.passed;
                // True for a wrong password as well, because the raised failure count has to be
                // stored; otherwise the lock would never be reached.
                EXPECT_TRUE(next->Authenticate(passed));
                EXPECT_EQ(passed, row.passed);
                EXPECT_EQ(next->SecondFactorRequired, !row.passed);
            }
            // Remembered for a following row that sends the same password again.
            last = otp;
            // The next request starts from the state this one left, which is how the failures add
            // up to ten.
            current = std::move(next);
        }
        const StoredRecord record = Load(*current);
        EXPECT_EQ(record.failures, row.failures);
        EXPECT_EQ(current->locked != 0, row.locked);
        // Neither failures nor the lock nor the unlock may replace the secret, or the user's app
        // would stop working.
        EXPECT_EQ(record.secret, secret);
        EXPECT_TRUE(current->appLink.empty());
    }
    // The replay warning is the only line: no password, secret or link is
    // ever logged.
    EXPECT_EQ(log.Count("The user attempted to use a generated one-time password multiple times"), 1);
    // Together with the count above this shows that wrong passwords, the lock and the unlock write
    // no line of their own.
    EXPECT_EQ(log.Lines().size(), 1u);
    for (const std::string& line : log.Lines())
    {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
        // The link holds the secret in base32, a different text from the one searched for above,
        // so both forms are looked for.
        EXPECT_EQ(line.find(QueryValue(link, "secret")), std::string::npos) << line;
    }
}

TEST_F(TotpTest, FirstLogInIgnoresATypedPasswordAndPendingEnrolmentRefreshesTheLink)
{
    auto kind = std::make_unique<CTotpKind>(clock);
    kind->login = "admin";
    // There is no secret yet to check this against. It must neither pass nor count as a failure,
    // which the zero in the expected state confirms.
    kind->Otp = "123456";
    bool passed = true;
    EXPECT_TRUE(kind->Authenticate(passed));
    EXPECT_FALSE(passed);
    EXPECT_TRUE(kind->SecondFactorRequired);
    EXPECT_EQ(kind->ProvisionedMobileAppUrl, kind->appLink);
    // The secret is stored scrambled as hex, two digits for each of its 32 characters, hence 64.
    // Numbers are written as quoted text.
    EXPECT_THAT(kind->state, testing::MatchesRegex("\\{\"Secret\":\"[0-9A-F]{64}\",\"LastFailure\":\"0\","
                                                   "\"LastSuccess\":\"0\",\"ConsecutiveFailures\":\"0\","
                                                   "\"LastUsedTotp\":\"\"\\}"));
    const std::string secret = Load(*kind).secret;
    EXPECT_EQ(QueryValue(kind->appLink, "secret").size(), 52u);

    // Without a password the pending link is made again for the current
    // login name and the same secret.
    auto renamed = NextRequest(*kind, "");
    renamed->login = "root";
    // True because the new link has to be stored, although the secret has not changed.
    EXPECT_TRUE(renamed->Authenticate(passed));
    EXPECT_THAT(renamed->appLink, testing::StartsWith("otpauth://totp/Varn%20Vardex%3Aroot?secret="));
    EXPECT_EQ(QueryValue(renamed->appLink, "secret"), QueryValue(kind->appLink, "secret"));
    EXPECT_EQ(Load(*renamed).secret, secret);

    // Once enrolled, a log-in without a password changes nothing.
    auto enrolled = NextRequest(*renamed, "");
    // An empty link beside an existing state is what marks a finished enrolment, so clearing it
    // stands in for an accepted password.
    enrolled->appLink.clear();
    const std::string before = enrolled->state;
    // False: an empty password asks for the second factor without counting as a failure, so there
    // is nothing to store.
    EXPECT_FALSE(enrolled->Authenticate(passed));
    EXPECT_FALSE(passed);
    EXPECT_TRUE(enrolled->SecondFactorRequired);
    EXPECT_EQ(enrolled->state, before);
}

TEST_F(TotpTest, StateRecordsAreReadInTheFormsTheyWereWrittenIn)
{
    // Must be 32 characters long like a generated secret; its mixed case shows that it is read
    // back exactly.
    const std::string plain = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";
    const std::string scrambled = Brix::Common::Library::XorScrambleString(plain, false);
    // The reader has to take a plain or a scrambled secret, numbers with or without quotes,
    // members in any order and unknown members. 4102444800 is beyond the range of a signed 32-bit
    // integer, so the times must be read in 64 bits.
    const struct
    {
        const char* what;
        std::string state;
        std::int64_t lastFailure;
        std::uint32_t failures;
        std::string lastUsed;
    } cases[] = {
        {"plain secret written before scrambling",
         "{\"Secret\":\"" + plain +
             "\",\"LastFailure\":\"5\",\"LastSuccess\":\"6\",\"ConsecutiveFailures\":\"3\",\"LastUsedTotp\":"
             "\"x\"}",
         5, 3, "x"},
        {"scrambled secret, members in another order, numbers as numbers",
         "{\"ConsecutiveFailures\":2,\"LastUsedTotp\":\"y\",\"Secret\":\"" + scrambled +
             "\",\"LastSuccess\":1,\"LastFailure\":7,\"Other\":\"z\"}",
         7, 2, "y"},
        {"no replay key",
         "{\"Secret\":\"" + plain +
             "\",\"LastFailure\":\"0\",\"LastSuccess\":\"0\",\"ConsecutiveFailures\":\"0\"}",
         0, 0, "kept"},
        {"times after 2038",
         "{\"Secret\":\"" + scrambled +
             "\",\"LastFailure\":\"4102444800\",\"LastSuccess\":\"-1\","
             "\"ConsecutiveFailures\":\"1\",\"LastUsedTotp\":\"\"}",
         4102444800, 1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTotpKind kind(clock);
        kind.state = c.state;
        StoredRecord record;
        // Shows whether the reader writes this member at all: without a replay key in the state it
        // stays "kept", while an empty key overwrites it with an empty text.
        record.lastUsed = "kept";
        kind.LoadDataFromState(record.secret, record.lastFailure, record.lastSuccess, record.failures,
                               record.lastUsed);
        EXPECT_EQ(record.secret, plain);
        EXPECT_EQ(record.lastFailure, c.lastFailure);
        EXPECT_EQ(record.failures, c.failures);
        EXPECT_EQ(record.lastUsed, c.lastUsed);

        // The next change stores the secret scrambled; the rest as read.
        kind.Unlock();
        // Unlock reads the record and writes it anew, so an old plain secret disappears from the
        // state the first time something changes. The time of the last failure survives, and a
        // bare 7 comes back as "7" in quotes.
        EXPECT_EQ(kind.state.find(plain), std::string::npos);
        EXPECT_NE(kind.state.find("\"Secret\":\"" + scrambled + "\""), std::string::npos);
        EXPECT_NE(kind.state.find("\"LastFailure\":\"" + std::to_string(c.lastFailure) + "\""),
                  std::string::npos);
    }
}

TEST_F(TotpTest, DamagedStateRecordsFailWithTheReadersReason)
{
    const std::string prefix = "LoadDataFromState: Retrieved 2FA state is not in a supported format: ";
    const std::string suffix = ". Please contact administrator to perform reset operation.";
    const std::string secret =
        Brix::Common::Library::XorScrambleString("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6", false);
    // In turn: no secret, a time that is not a number, a missing time, a secret that is neither
    // plain nor hex, and JSON that breaks off.
    const std::string cases[] = {
        "{\"LastFailure\":\"0\",\"LastSuccess\":\"0\",\"ConsecutiveFailures\":\"0\"}",
        "{\"Secret\":\"" + secret +
            "\",\"LastFailure\":\"soon\",\"LastSuccess\":\"0\",\"ConsecutiveFailures\":\"0\"}",
        "{\"Secret\":\"" + secret + "\",\"LastSuccess\":\"0\",\"ConsecutiveFailures\":\"0\"}",
        "{\"Secret\":\"not hex\",\"LastFailure\":\"0\",\"LastSuccess\":\"0\",\"ConsecutiveFailures\":\"0\"}",
        "{\"Secret\":",
    };
    for (const std::string& state : cases)
    {
        SCOPED_TRACE(state);
        auto kind = std::make_unique<CTotpKind>(clock);
        kind->state = state;
        kind->Otp = "123456";
        bool passed = false;
        try
        {
            kind->Authenticate(passed);
            // Reached when no exception came; without it an accepted record would pass unnoticed.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& error)
        {
            const std::string text = error.what();
            EXPECT_THAT(text, testing::StartsWith(prefix));
            EXPECT_THAT(text, testing::EndsWith(suffix));
            // Longer than both fixed parts together means that the reader's own reason stands
            // between them, whatever its wording.
            EXPECT_GT(text.size(), prefix.size() + suffix.size());
        }
        // A record that cannot be read is left as it was, and Unlock, which has to read it first,
        // fails on it too.
        EXPECT_EQ(kind->state, state);
        EXPECT_THROW(kind->Unlock(), std::runtime_error);
    }

    // A locked user is refused before his record is read.
    CTotpKind locked(clock);
    locked.locked = 1;
    // Cut off like the last case above, yet the exception is the lock-out's, which shows the order
    // of the two checks.
    locked.state = "{\"Secret\":";
    bool passed = false;
    EXPECT_THROW(locked.Authenticate(passed), Brix::Common::Module::CLocalizedException);

    // Unlock needs an enrolled user and reports an empty state with a message of its own, unlike
    // Remove, which accepts one.
    CTotpKind empty(clock);
    EXPECT_THAT(
        [&] { empty.Unlock(); },
        testing::ThrowsMessage<std::runtime_error>(
            "LoadDataFromState: method should not be called when 2FA state has not been initialized."));
}

TEST_F(TotpTest, RemovalDropsWhatIsThereAndReportsWhetherAnythingChanged)
{
    CTotpKind notEnrolled(clock);
    // Removing nothing is allowed and leaves StateChanged false, so the caller has nothing to
    // store.
    notEnrolled.Remove();
    EXPECT_FALSE(notEnrolled.StateChanged);

    auto enrolled = Enrolled();
    auto locked = NextRequest(*enrolled, "");
    // Set by hand to show that removal lifts a lock as well, without ten failed requests first.
    locked->locked = 1;
    locked->Remove();
    EXPECT_TRUE(locked->StateChanged);
    EXPECT_TRUE(locked->state.empty());
    EXPECT_TRUE(locked->appLink.empty());
    EXPECT_EQ(locked->locked, 0);
    EXPECT_EQ(locked->GetType(), 2);

    // After removal the next log-in enrols again with a new secret.
    auto again = NextRequest(*locked, "");
    bool passed = false;
    EXPECT_TRUE(again->Authenticate(passed));
    // `enrolled` still holds the old secret, because the later requests worked on copies of its
    // state.
    EXPECT_NE(Load(*again).secret, Load(*enrolled).secret);
}

}  // namespace
