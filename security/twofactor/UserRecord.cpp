// The user record's JSON form and its load and save through the storage.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <charconv>
#include <chrono>
#include <sstream>

#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "security/twofactor/ClientLog.h"
#include "security/twofactor/Exceptions.h"
#include "security/twofactor/Settings.h"
#include "security/twofactor/User.h"
#include "security/twofactor/UserStorage.h"

namespace zelkorsdk
{
namespace
{
using boost::property_tree::ptree;

// Strict on purpose of the record format: the whole text must be one number that fits T. For
// int32_t, "12x", " 12", an empty text and "2147483648" all throw, and Load turns that into its
// format exception.
template <typename T>
T ParseNumber(const std::string& text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that does not fit, so the end must
    // be compared as well: "12x" gives 12 with the end at "x".
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw std::runtime_error("conversion of data to type \"" + std::string(typeid(T).name()) +
                                 "\" failed");
    return value;
}

// Save writes "true" or "false"; the digits are accepted too. Case matters, so "True" throws.
bool ParseFlag(const std::string& text)
{
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    throw std::runtime_error("conversion of data to type \"bool\" failed");
}

// The key at rest: upper-case hexadecimal of its scrambled form. A Base64
// key always holds characters outside that set ("=" padding among them), so
// a key written before in the plain form is told apart and read as it is.
bool IsStoredSecretForm(const std::string& text)
{
    // Two digits make one byte, so an odd length cannot be this form: "4A1F" passes, while "4A1"
    // and the lower-case "4a1f" do not.
    if (text.empty() || text.size() % 2 != 0)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// An empty seed stays empty, and SeedFromRest hands it back empty, so a record without a key
// survives a save and a load.
std::string SeedAtRest(const std::string& seed)
{
    return seed.empty() ? seed : Brix::Common::Library::XorScrambleString(seed, false);
}

// A key found in the plain form is returned as it is; the next Save writes it in the scrambled
// form.
std::string SeedFromRest(const std::string& stored)
{
    return IsStoredSecretForm(stored) ? Brix::Common::Library::XorScrambleBytes(stored, false) : stored;
}
}  // namespace

User::User(const Settings* settings) : m_settings(settings) {}

int64_t CurrentTime()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Members are assigned one by one while parsing, so after an exception the object may be half
// filled and must be dropped, as UserManager::GetUser does.
void User::Load(const std::string& userId)
{
    LogTrace("Attempting to load user: " + userId);
    // Outside the try block, so that an unknown user is not reported as a malformed record.
    const std::string text = m_settings->Storage().LoadUser(userId);
    try
    {
        ptree root;
        std::istringstream stream(text);
        boost::property_tree::read_json(stream, root);
        // The id comes from the record, not from the argument, and a later Save stores under it. A
        // missing member throws in get and ends in the catch below.
        UserId = root.get<std::string>("UserId");
        MobileNumber = root.get<std::string>("MobileNumber");
        Seed = SeedFromRest(root.get<std::string>("Credential.Seed"));
        OtpLength = ParseNumber<int32_t>(root.get<std::string>("Credential.OtpLength"));
        Counter = ParseNumber<uint64_t>(root.get<std::string>("Credential.Counter"));
        TypeId = root.get<std::string>("Credential.TypeId");
        m_isLocked = ParseFlag(root.get<std::string>("IsLocked"));
        // Signed 64-bit, so that times after 2038-01-19 load; earlier records
        // read the same.
        LastSuccess = ParseNumber<int64_t>(root.get<std::string>("LastSuccess"));
        LastFailure = ParseNumber<int64_t>(root.get<std::string>("LastFailure"));
        ConsecutiveFailures = ParseNumber<int32_t>(root.get<std::string>("ConsecutiveFailures"));
    }
    catch (const std::exception& error)
    {
        LogError(std::string("Error loading user from JSON string: ") + error.what());
        throw exceptions::zelkorsdk_exception_json_string_format("Error parsing JSON string");
    }
}

void User::Save()
{
    // The property tree holds text only, so numbers and flags appear in the JSON as quoted
    // strings; Load parses them back from text.
    ptree credential;
    credential.put("Counter", std::to_string(Counter));
    credential.put("Seed", SeedAtRest(Seed));
    credential.put("OtpLength", std::to_string(OtpLength));
    credential.put("TypeId", "HOTP");
    credential.put("Version", "1");
    ptree root;
    root.put("Version", "1");
    root.put("UserId", UserId);
    root.put("MobileNumber", MobileNumber);
    root.add_child("Credential", credential);
    root.put("IsLocked", m_isLocked ? "true" : "false");
    root.put("LastSuccess", std::to_string(LastSuccess));
    root.put("LastFailure", std::to_string(LastFailure));
    root.put("ConsecutiveFailures", std::to_string(ConsecutiveFailures));
    std::ostringstream stream;
    boost::property_tree::write_json(stream, root, false);
    std::string text = stream.str();
    // Removes the line break that write_json puts at the end, so the storage receives the bare
    // document.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    m_settings->Storage().SaveUser(UserId, text);
}

// Works on a loaded record, since Save writes all members. The count must go back to 0 with the
// flag: left at the maximum, the next wrong password would lock the user again at once.
void User::Unlock()
{
    ConsecutiveFailures = 0;
    m_isLocked = false;
    Save();
}
}  // namespace zelkorsdk
