#include "security/authentication/AuthenticationModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/Resource.h"
#include "kernel/testing/TestResources.h"

namespace Brix::Testing
{
namespace
{

using Brix::Authentication::Server::CAuthenticationModule;
using Brix::Common::Kernel::ResourceType;

// Files itself as the database but is none.
class CNotADatabase : public Brix::Common::Kernel::IResource
{
public:
    ResourceType GetResourceType() const override { return ResourceType::Database; }
};

// A collection without the database, or with something else in its place,
// ends the initialisation with the collection's error; the module stays
// uninitialised and refuses to start.
TEST(AuthenticationModuleResourcesTest, MissingOrWrongDatabaseEndsTheInitialisation)
{
    struct Case
    {
        bool withImpostor;
        std::string text;
    };
    for (const auto& [withImpostor, text] :
         {Case{false, "Resource type (5) was not found in the resource collection"},
          Case{true, "Bad cast in CResourceCollection to Resource of ResourceType: 5"}})
    {
        SCOPED_TRACE(text);
        TestResources resources;
        if (withImpostor)
            resources.collection->AddResource(std::make_shared<CNotADatabase>(), false);
        CAuthenticationModule module;
        try
        {
            module.Initialize(resources.collection);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& error)
        {
            EXPECT_EQ(error.what(), text);
        }
        EXPECT_THROW(module.Start(), std::runtime_error);
        module.Stop(true);
    }
}

}  // namespace
}  // namespace Brix::Testing
