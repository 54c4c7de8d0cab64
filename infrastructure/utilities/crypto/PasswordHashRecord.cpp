/*
 * Keeps a password as a derived key with its salt, algorithm and iteration count, and checks or
 * replaces it by deriving again. The constructor accepts bare keys or JSON, and Serialize writes
 * JSON, with the salt returned beside it. Verify, SetPassword and ChangePassword all go through
 * ComputeHash, which reads the record's own algorithm and iterations, so these must be set before
 * a key is derived. The history holds keys and salts without parameters and is therefore usable
 * only while the parameters stay the same.
 */
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <locale>
#include <sstream>
#include <stdexcept>

#include "infrastructure/platform/SecureRandom.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/Pbkdf2.h"

namespace Brix::Common::Library
{

namespace
{

using boost::property_tree::ptree;

/// A decimal 32-bit count with trailing white space allowed; 0 for anything else.
int32_t ReadIterations(const std::string& text)
{
    std::istringstream in(text);
    // The classic locale keeps the process-wide locale from changing how digits are read. With
    // noskipws a leading blank fails: "1000 " gives 1000, but " 1000" and "1000x" give 0.
    in.imbue(std::locale::classic());
    int32_t value = 0;
    if (!(in >> std::noskipws >> value))
        return 0;
    in >> std::ws;
    return in.eof() ? value : 0;
}

}  // namespace

CPasswordHashRecord::CPasswordHashRecord(const std::string& recordText, const std::string& salt)
    : m_salt(salt)
{
    if (recordText.empty())
        return;
    // The length alone marks a bare key, so both length tests must come before the JSON parser.
    // Serialize's text is always longer than 32 bytes, because its field names and layout already
    // exceed that.
    if (recordText.size() == 20)
    {
        m_hash = recordText;
        m_algorithm = "pbkdf2_sha1";
        m_iterations = 1000;
        return;
    }
    if (recordText.size() == 32)
    {
        m_hash = recordText;
        m_algorithm = "pbkdf2_sha256";
        m_iterations = 100000;
        return;
    }
    std::istringstream in(recordText);
    ptree document;
    boost::property_tree::read_json(in, document);
    m_hash = DecodeBase64(document.get<std::string>("hash", ""));
    m_algorithm = document.get<std::string>("algorithm", "");
    // Read as text so that ReadIterations decides what counts as a number; a missing field leaves
    // the count at 0.
    if (const auto iterations = document.get_optional<std::string>("iterations"))
        m_iterations = ReadIterations(*iterations);
    if (const auto history = document.get_child_optional("history"))
    {
        for (const auto& [name, entry] : *history)
            m_history.push_back(
                {DecodeBase64(entry.get<std::string>("hash")), DecodeBase64(entry.get<std::string>("salt"))});
    }
}

std::pair<std::string, std::string> CPasswordHashRecord::Serialize() const
{
    ptree document;
    document.put("hash", EncodeBase64(m_hash));
    document.put("algorithm", m_algorithm);
    document.put("iterations", std::to_string(m_iterations));
    if (!m_history.empty())
    {
        ptree history;
        for (const auto& entry : m_history)
        {
            ptree item;
            item.put("hash", EncodeBase64(entry.hash));
            item.put("salt", EncodeBase64(entry.salt));
            // The property tree writes children with empty names as a JSON array, here from the
            // oldest entry to the newest.
            history.push_back({"", item});
        }
        document.add_child("history", history);
    }
    std::ostringstream out;
    boost::property_tree::write_json(out, document, true);
    return {out.str(), m_salt};
}

std::string CPasswordHashRecord::ComputeHash(const std::string& password, const std::string& salt) const
{
    if (m_algorithm == "pbkdf2_sha256")
        return Pbkdf2Sha256(password, salt, static_cast<uint32_t>(m_iterations), 32);
    if (m_algorithm == "pbkdf2_sha1")
        return Pbkdf2Sha1(password, salt, static_cast<uint32_t>(m_iterations), 20);
    return {};
}

bool CPasswordHashRecord::Verify(const std::string& password) const
{
    if (password.size() > kLongestPassword)
        return false;
    const std::string derived = ComputeHash(password, m_salt);
    // ComputeHash returns an empty text for an unknown algorithm, and two empty texts compare as
    // equal, so without these checks a record with neither key nor known algorithm would accept a
    // password.
    return !m_hash.empty() && !derived.empty() && ConstantTimeEquals(derived, m_hash);
}

void CPasswordHashRecord::SetPassword(const std::string& password)
{
    // Remembered keys were derived with the old parameters, which the entries do not record, so
    // they could no longer be matched after the switch below.
    if (m_algorithm != kCurrentAlgorithm || m_iterations != kCurrentIterations)
        m_history.clear();
    m_algorithm = kCurrentAlgorithm;
    m_iterations = kCurrentIterations;
    m_salt = GenerateRandomBytes(kSaltLength);
    m_hash = ComputeHash(password, m_salt);
}

// Does not compare the password with the stored key but replaces that key, so the caller has to
// have verified the password first.
bool CPasswordHashRecord::UpgradeIfOutdated(const std::string& password)
{
    if (m_algorithm == kCurrentAlgorithm && m_iterations == kCurrentIterations)
        return false;
    SetPassword(password);
    return true;
}

int CPasswordHashRecord::ChangePassword(const std::string& password)
{
    if (ConstantTimeEquals(ComputeHash(password, m_salt), m_hash))
        return 1;
    for (const auto& entry : m_history)
    {
        if (ConstantTimeEquals(ComputeHash(password, entry.salt), entry.hash))
            return 1;
    }
    // Must precede SetPassword, which overwrites the key and salt being remembered. If the
    // parameters were outdated, SetPassword then clears this entry with the rest; otherwise a 25th
    // entry pushes out the oldest.
    m_history.push_back({m_hash, m_salt});
    while (m_history.size() > kHistoryLimit)
        m_history.erase(m_history.begin());
    SetPassword(password);
    return 0;
}

std::string GenerateRandomBytes(size_t count)
{
    std::string bytes(count, '\0');
    if (count != 0 && !Brix::Platform::FillSecureRandom(bytes.data(), count))
        throw std::runtime_error("GenerateRandomBytes: the system random source failed");
    return bytes;
}

bool ConstantTimeEquals(const std::string& left, const std::string& right)
{
    if (left.size() != right.size())
        return false;
    // Differences are collected over the full length instead of stopping at the first one, so the
    // running time does not show where the texts differ.
    unsigned char difference = 0;
    for (size_t i = 0; i < left.size(); ++i)
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    return difference == 0;
}

}  // namespace Brix::Common::Library
