/*
 * Decides whether a host name fits a naming pattern and picks the first fitting pattern from a
 * list. The pattern is lowercased and cut into steps, and each step moves a set of reachable
 * positions along the lowercased name. The name fits when its end is reachable after the last
 * step. No state is kept between calls.
 */
#include "security/authentication/NamingPattern.h"

#include <string_view>
#include <vector>

#include "DataDefinition/Authentication/computer_master_settings_proto.pb.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Authentication::Server
{

namespace
{

// One step of a pattern: a character standing for itself, one name
// character, or a run of at least one.
struct Step
{
    enum class Kind
    {
        Literal,
        One,
        Many
    };
    Kind kind;
    char literal;
};

// Changes A to Z only, whatever the locale; other bytes, such as those of UTF-8 letters, stay as
// they are.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = Lower(c);
    return text;
}

// Expects a lowercased character: an upper-case letter is refused here, and so are a hyphen and a
// dot.
bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::vector<Step> Steps(const std::string& lowered)
{
    // Near the end of the text substr returns a shorter piece, which cannot equal this token, so
    // an unfinished "{n" becomes two literals.
    constexpr std::string_view kMany = "{n}";
    std::vector<Step> steps;
    for (std::size_t at = 0; at < lowered.size();)
    {
        if (lowered[at] == '#')
        {
            steps.push_back({Step::Kind::One, 0});
            ++at;
        }
        else if (std::string_view(lowered).substr(at, kMany.size()) == kMany)
        {
            steps.push_back({Step::Kind::Many, 0});
            at += kMany.size();
        }
        else
        {
            steps.push_back({Step::Kind::Literal, lowered[at]});
            ++at;
        }
    }
    return steps;
}

}  // namespace

bool MatchesNamingPattern(const std::string& pattern, const std::string& hostName)
{
    const std::string name = Lowered(hostName);
    // reach[i]: the steps so far can consume exactly the first i characters.
    // One pass per step keeps the work at pattern length times name length,
    // whatever the pattern.
    std::vector<bool> reach(name.size() + 1, false);
    // Before the first step only the empty prefix is reached, so an empty pattern matches just an
    // empty name.
    reach[0] = true;
    for (const Step& step : Steps(Lowered(pattern)))
    {
        // Entry 0 stays false, because a step of any kind consumes at least one character.
        std::vector<bool> next(name.size() + 1, false);
        for (std::size_t i = 1; i <= name.size(); ++i)
        {
            const char c = name[i - 1];
            switch (step.kind)
            {
                case Step::Kind::Literal:
                    next[i] = reach[i - 1] && c == step.literal;
                    break;
                case Step::Kind::One:
                    next[i] = reach[i - 1] && IsNameCharacter(c);
                    break;
                case Step::Kind::Many:
                    // A run starts where the previous step ended or grows by one character. For
                    // "pc-{n}" and "pc-07" the literals reach 3, then 4 follows from reach[3] and
                    // 5 from next[4], the end of the name. "pc-" alone fails, as nothing is left
                    // for the run.
                    next[i] = (reach[i - 1] || next[i - 1]) && IsNameCharacter(c);
                    break;
            }
        }
        reach = std::move(next);
    }
    return reach[name.size()];
}

bool FindMatchingNamingPattern(std::string& hostName, const ICloneDeviceHwfCache::NamingPatterns& patterns,
                               ICloneDeviceHwfCache::NamingPattern& matched)
{
    const auto logger = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication);
    matched.clear_computer_clone_naming_pattern();
    hostName = Lowered(hostName);
    for (const auto& pattern : patterns)
    {
        if (MatchesNamingPattern(pattern.computer_clone_naming_pattern(), hostName))
        {
            logger->debug("FindMatchingPattern: matching naming pattern found for hostname {}: {}", hostName,
                          pattern.computer_clone_naming_pattern());
            // A hit replaces all fields of `matched`, while a miss leaves it with just the pattern
            // text cleared.
            matched.CopyFrom(pattern);
            return true;
        }
    }
    logger->debug("FindMatchingPattern: no matching naming pattern found for hostname {}", hostName);
    return false;
}

}  // namespace Brix::Authentication::Server
