#pragma once
// The stored record of a native user's password: derived key, derivation
// parameters, salt and the keys of earlier passwords.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Brix::Common::Library
{

class CPasswordHashRecord
{
public:
    struct HistoryEntry
    {
        std::string hash;
        std::string salt;
    };

    static constexpr const char* kCurrentAlgorithm = "pbkdf2_sha256";
    static constexpr int32_t kCurrentIterations = 310000;
    static constexpr size_t kSaltLength = 64;
    static constexpr size_t kHistoryLimit = 24;
    static constexpr size_t kLongestPassword = 1024;

    /// Reads the stored form: empty, a bare key of 20 or 32 bytes written by
    /// older versions, or the JSON document. Throws the JSON reader's error
    /// for a syntax error, the property tree's error for a history entry
    /// without hash or salt, and DecodeBase64's error for bad Base64.
    CPasswordHashRecord(const std::string& recordText, const std::string& salt);

    /// The record text (JSON) and the salt, stored apart.
    std::pair<std::string, std::string> Serialize() const;

    /// The key of `password` with `salt` under this record's algorithm and
    /// iterations; empty when the algorithm is neither of the two names.
    std::string ComputeHash(const std::string& password, const std::string& salt) const;

    /// True when the password derives the stored key (compared in constant
    /// time); passwords over 1024 bytes never verify.
    bool Verify(const std::string& password) const;

    /// A new salt and key with the current parameters; the history is kept
    /// only when the parameters already were the current ones.
    void SetPassword(const std::string& password);

    /// Re-derives with the current parameters when they differ; true then.
    bool UpgradeIfOutdated(const std::string& password);

    /// 0 when changed; 1, changing nothing, when the password is the current
    /// or a remembered one.
    int ChangePassword(const std::string& password);

    const std::string& GetHash() const { return m_hash; }
    const std::string& GetAlgorithm() const { return m_algorithm; }
    int32_t GetIterations() const { return m_iterations; }
    const std::string& GetSalt() const { return m_salt; }
    const std::vector<HistoryEntry>& GetHistory() const { return m_history; }

private:
    std::string m_hash;
    std::string m_algorithm;
    int32_t m_iterations = 0;
    std::string m_salt;
    std::vector<HistoryEntry> m_history;
};

/// `count` bytes from the system's cryptographically secure random source;
/// throws std::runtime_error when it cannot supply them.
std::string GenerateRandomBytes(size_t count);

/// Equality of two byte strings in time that depends only on their lengths.
bool ConstantTimeEquals(const std::string& left, const std::string& right);

}  // namespace Brix::Common::Library
