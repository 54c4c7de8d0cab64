/*
 * Calls the hierarchy's AuthorizeUser overloads for the seeded reader and admin and compares the
 * outcome with an exact text. Refusal turns each check into a string, so that passing and refusing
 * cases can stand in one table. What passes depends on the grants in the fixture's seed, and a
 * change to those moves the expectations here. A separate table fixes which access object a pair
 * of type and subtype leads to, and the kind cases build on that mapping.
 */
#include <boost/uuid/string_generator.hpp>
#include <string>
#include <vector>

#include "database/mappers/automation/tests/AutomationFixture.h"
#include "kernel/module/SecurityException.h"

// The access hierarchy's throwing checks as the automation store makes them:
// an object by text or by its bytes, and an object kind by its subtype's
// access object with the domain as fallback.

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;

// The fixture grants this object to both permission sets on the root group: read alone for the
// reader, all three rights for the admin.
const std::string kClientTaskDomain = "00000000-0000-0000-7004-000000000018";
/// A domain on which nobody holds anything.
const std::string kEmptyDomain = "00000000-0000-0000-7004-000000000099";

class AccessChecksTest : public CAutomationMapperTest
{
protected:
    /// The refusal text of the check, empty when it passes.
    template <typename Check>
    static std::string Refusal(Check&& check)
    {
        // An exception of another type leaves this helper and fails the test, so a database error
        // cannot pass for a refusal.
        try
        {
            check();
            return {};
        }
        catch (const CSecurityException& e)
        {
            return e.what();
        }
    }
};

TEST_F(AccessChecksTest, SubtypeAccessObjects)
{
    struct Case
    {
        int type;
        int subtype;
        std::string object;
    };
    // For type 50 the last group is 2000 plus the subtype in decimal digits: 7 gives 2007 and 12
    // gives 2012. A subtype of -1, or a type without access objects such as 11, gives the empty
    // text.
    const std::vector<Case> cases{{50, 7, "00000000-0000-0000-7004-000000002007"},
                                  {50, 12, "00000000-0000-0000-7004-000000002012"},
                                  {40, 1500, "00000000-0000-0000-7004-000000001500"},
                                  {60, 0, "00000000-0000-0000-7004-000000003000"},
                                  {50, -1, ""},
                                  {11, 3, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(HierarchyMap::SubtypeAccessObject(c.type, c.subtype), c.object)
            << c.type << "/" << c.subtype;
}

// The kind cases follow from the seed. Type 50 with subtype 0 leads to the object ending in 2000,
// which both permission sets hold, so it passes even on the empty domain. Subtype 7 leads to 2007,
// which is not seeded, so there the domain settles the outcome.
TEST_F(AccessChecksTest, RefusalsNameTheObjectAndTheRightsAsked)
{
    const std::string reader = kAutomationReader;
    struct Case
    {
        const char* name;
        std::function<void()> check;
        std::string refusal;  ///< empty: passes
    };
    // The three flags are read, use and write, in that order. The refusal lists the rights asked
    // for, not those missing: the reader holds read, yet asking for read and write ends in "for:
    // read write". With no right asked the list is empty, and the text ends right after the colon.
    const std::vector<Case> cases{
        {"text, read passes",
         [&] { m_hierarchy->AuthorizeUser(reader, kClientTaskDomain, true, false, false); }, ""},
        {"text, read and write",
         [&] { m_hierarchy->AuthorizeUser(reader, kClientTaskDomain, true, false, true); },
         "AuthorizeUser: User " + reader + " is not authorized to access object " + kClientTaskDomain +
             " for: read write"},
        {"text, use", [&] { m_hierarchy->AuthorizeUser(reader, kClientTaskDomain, false, true, false); },
         "AuthorizeUser: User " + reader + " is not authorized to access object " + kClientTaskDomain +
             " for: use"},
        {"no right asked on an object with an entry",
         [&] { m_hierarchy->AuthorizeUser(reader, kClientTaskDomain, false, false, false); }, ""},
        {"no right asked on an object without one",
         [&] { m_hierarchy->AuthorizeUser(reader, kEmptyDomain, false, false, false); },
         "AuthorizeUser: User " + reader + " is not authorized to access object " + kEmptyDomain + " for:"},
        {"bytes, named in lower case",
         [&]
         {
             // The text has AB in upper case, but the uuid's bytes carry no letter case, so the
             // message spells the object with ab.
             m_hierarchy->AuthorizeUser(
                 reader, boost::uuids::string_generator()("00000000-0000-0000-7004-0000000000AB"), true,
                 false, false);
         },
         "AuthorizeUser: User " + reader +
             " is not authorized to access object 00000000-0000-0000-7004-0000000000ab for: read"},
        // The subtype's access object decides before the domain is asked.
        {"type, subtype 0 passes on its access object",
         [&] { m_hierarchy->AuthorizeUser(reader, kEmptyDomain, 50, 0, true, false, false); }, ""},
        {"type, subtype 7 has no right and the domain none",
         [&] { m_hierarchy->AuthorizeUser(reader, kEmptyDomain, 50, 7, true, false, false); },
         "AuthorizeUser: User " + reader +
             " is not authorized to access object of type 50, subtype 7 and domain " + kEmptyDomain +
             " for: read"},
        {"type, subtype 7 passes on the domain",
         [&] { m_hierarchy->AuthorizeUser(reader, kClientTaskDomain, 50, 7, true, false, false); }, ""},
        {"other type, domain only",
         [&] { m_hierarchy->AuthorizeUser(reader, kClientTaskDomain, 11, -1, false, false, true); },
         "AuthorizeUser: User " + reader +
             " is not authorized to access object of type 11, subtype -1 and domain " + kClientTaskDomain +
             " for: write"},
        {"admin writes the kind",
         [&] { m_hierarchy->AuthorizeUser(kAutomationAdmin, kEmptyDomain, 50, 0, false, false, true); }, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(c.check), c.refusal) << c.name;
}

TEST_F(AccessChecksTest, AnUnknownUserIsRefusedByTheDecision)
{
    // No user 4242 is seeded. The refusal comes from the inner decision, so it has that routine's
    // prefix and names neither the user nor the object.
    EXPECT_EQ(
        Refusal([&]
                { m_hierarchy->AuthorizeUser(AutomationUuid(4242), kClientTaskDomain, true, false, false); }),
        "IsUserAuthorizedInternal: unknown user");
}

}  // namespace
}  // namespace Brix::Testing
