/*
 * Holds the SQL Server routine script, as one text, against layout rules and a written list of
 * objects, with no database connection. GetMsSqlRoutineScript gives the text; SqlServerFormFaults
 * looks at its separators and batches, SqlServerObjectFaults at the objects it creates. Both
 * answer with fault messages, so an empty result is a pass and a failing test prints the messages
 * themselves. Object turns short parameter text into the form that the second check takes. The
 * last test feeds small broken scripts to the same two checks, because a check that no longer
 * found faults would let the first two tests pass on a bad script.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerScriptCheck.h"

namespace
{
using Brix::Database::Routines::GetMsSqlRoutineScript;
using Brix::Testing::CSqlServerObject;
using ::testing::IsEmpty;

// An expected object from its name and its parameters written as a list.
CSqlServerObject Object(const std::string& name, const std::string& parameters = "")
{
    // The empty braces start the object without parameters, and it stays that way when no list is
    // given, as for usp_etl_mute_upgrade: getline then fails on its first call.
    CSqlServerObject object{name, {}};
    std::istringstream in(parameters);
    // A comma ends a parameter and the blanks in front of the next one are dropped: "@_limit int,
    // @_days int" gives "@_limit int" and "@_days int". Spaces inside or after a parameter stay
    // part of it. A type with a comma of its own, such as decimal(10, 2), would be cut in two. For
    // a piece that is empty or all spaces find_first_not_of returns npos, and substr throws
    // std::out_of_range on that, so two commas must have a parameter between them.
    for (std::string parameter; std::getline(in, parameter, ',');)
        object.parameters.push_back(parameter.substr(parameter.find_first_not_of(' ')));
    return object;
}

// Shared by usp_authentication_hardware_store and usp_authentication_hardware_update, so an edit
// here changes what is expected of both; if just one of them gains a parameter, it needs a list of
// its own. The compiler joins the pieces with nothing between them, so a piece that is followed by
// another must end with its comma, or two parameters would merge into one.
const char* const kHardware =
    "@_hardware_uuid binary(16), @_created_at datetime, @_search_key_primary binary(20), "
    "@_search_key_secondary binary(20), @_reliability int, @_is_malformed int, "
    "@_fingerprint_blob varbinary(max)";
// Shared by the store and the update of a device. @_device_uuid and @_hardware_uuid stand side by
// side with the same type, so the server would accept a script that swapped them, while a caller
// that passes values by position would put each into the other's place. Fixing the order here
// makes such a swap show up.
const char* const kDevice =
    "@_device_uuid binary(16), @_hardware_uuid binary(16), @_created_at datetime, "
    "@_is_master int, @_last_login datetime, @_is_hardware_malformed int, "
    "@_master_settings varbinary(max), @_master_device_uuid binary(16)";
// Shared by the store and the update of a session token. The credential routines cannot share a
// list in this way, since their update takes no @_authenticator_uuid.
const char* const kSessionToken =
    "@_session_token_uuid binary(16), @_token_value varbinary(max), "
    "@_issued_at datetime, @_expiration_date datetime, @_is_revoked int, "
    "@_entity_uuid binary(16), @_entity_type int";

// Every routine and view of the log processing, cleanup, authentication,
// directory, installer and reporting families, with its parameters in order.
std::vector<CSqlServerObject> ExpectedObjects()
{
    // Names stand without schema or brackets, and a parameter is its name and type as one text, so
    // both the spelling of a type and the place in the list count. StoreRoutineCatalogueTest.cpp
    // holds a different list against the same script and also expects no faults, so an object that
    // the script creates but a list lacks cannot be reported. A new routine therefore goes
    // unchecked until it is entered in one of the lists. An entry without a second argument states
    // that the object takes no parameters.
    return {
        Object("usp_etl_client_trigger_target_updated", "@_trigger_group_id int, @_task_id int"),
        Object("usp_etl_client_trigger_updated", "@_trigger_group_id int, @_task_id int"),
        Object("usp_etl_client_trigger_finished"),
        Object("usp_etl_csn_parameter_load", "@_plan_name nvarchar(256), @_table_name nvarchar(256)"),
        Object("usp_etl_csn_parameter_store",
               "@_plan_name nvarchar(256), @_table_name nvarchar(256), @_value bigint"),
        Object("usp_cleanup_client_task_aggr"),
        Object("usp_etl_mute_upgrade"),
        Object("usp_cleanup_client_task_plans", "@_utc_now datetime"),
        Object("usp_cleanup_static_object_computer"),
        Object("usp_cleanup_static_object_changes", "@_timeLimit datetime, @_rowLimit integer"),
        Object("usp_cleanup_orphaned_hardwares"),
        Object("vw_task_serverstatus_task"),
        Object("vw_task_serverstatus_timedata"),
        Object("vw_running_serverstatus_task"),
        Object("vw_last_serverstatus_task_sub"),
        Object("vw_last_serverstatus_task"),
        Object("vw_dynamic_groups_templates_with_version"),
        Object("vw_server_notifications"),
        Object("vw_server_tasks"),
        Object("vw_server_triggers_nonnotification"),
        Object("usp_create_server_triggers_temptable", "@_uuid binary(16)"),
        Object("usp_drop_server_triggers_temptable"),
        Object("usp_authentication_hardware_store", kHardware),
        Object("usp_authentication_hardware_update", kHardware),
        Object("usp_authentication_hardware_load", "@_hardware_uuid binary(16), @_load_type int"),
        Object("usp_authentication_hardware_remove", "@_hardware_uuid binary(16)"),
        Object("usp_authentication_hardware_get_by_primary",
               "@_search_key_primary binary(20), @_load_type int"),
        Object("usp_authentication_hardware_get_by_primary_top",
               "@_search_key_primary binary(20), @_load_type int"),
        Object("usp_authentication_hardware_get_by_secondary",
               "@_search_key_secondary binary(20), @_load_type int"),
        Object("usp_authentication_hardware_get_all_uuids"),
        Object("usp_authentication_device_fingerprint_hash_store",
               "@_hash binary(32), @_hardware_id int, @_hardware_uuid binary(16), @_last_seen datetime"),
        Object("usp_authentication_device_fingerprint_hash_load", "@_hash binary(32), @_load_type int"),
        Object("usp_authentication_device_fingerprint_hash_remove", "@_hash binary(32)"),
        Object("usp_authentication_device_fingerprint_hash_get_by_hardware", "@_hardware_uuid binary(16)"),
        Object("usp_authentication_device_fingerprint_salt_store",
               "@_hardware_uuid binary(16), @_salt binary(16), @_last_seen datetime"),
        Object("usp_authentication_device_fingerprint_salt_load_by_hardware", "@_hardware_uuid binary(16)"),
        Object("usp_authentication_device_fingerprint_salt_load_by_salt",
               "@_salt binary(16), @_load_type int"),
        Object("usp_authentication_device_fingerprint_salt_remove_by_hardware", "@_hardware_uuid binary(16)"),
        Object("usp_authentication_device_fingerprint_salt_remove_by_salt", "@_salt binary(16)"),
        Object("usp_authentication_update_predefined_log_types"),
        Object("usp_staff_user_store",
               "@staff_user_id int, @staff_user_uuid binary(16), @parentId int, @parentUuid binary(16), "
               "@removed int, @name nvarchar(1024), @description nvarchar(1024), @phone nvarchar(1024), "
               "@sid nvarchar(1024), @office_name_location nvarchar(1024), @mail nvarchar(1024), "
               "@job_title nvarchar(1024), @team_name nvarchar(1024), @data varbinary(max)"),
        Object("usp_staff_user_remove", "@staff_user_uuid binary(16)"),
        Object("usp_staff_group_load_all"),
        Object("usp_staff_group_load", "@staff_group_uuid binary(16)"),
        Object("usp_staff_group_store",
               "@staff_group_id int, @staff_group_uuid binary(16), @parentId int, @parentUuid binary(16), "
               "@removed int, @name nvarchar(1024), @description nvarchar(1024), @sid nvarchar(1024), "
               "@data varbinary(max)"),
        Object("usp_staff_relation_get_by_computer", "@computer_id int"),
        Object("usp_staff_relation_get_by_user", "@staff_user_id int"),
        Object("usp_staff_relation_load", "@relation_uuid binary(16)"),
        Object("usp_staff_relation_store",
               "@relation_id int, @relation_uuid binary(16), @removed int, @staff_user_uuid binary(16), "
               "@staff_user_id int, @computer_uuid binary(16), @computer_id int"),
        Object("usp_authentication_device_store", kDevice),
        Object("usp_authentication_device_update", kDevice),
        Object("usp_authentication_device_load", "@_device_uuid binary(16), @_load_type int"),
        Object("usp_authentication_load_all_device_uuids"),
        Object("usp_authentication_device_remove", "@_device_uuid binary(16)"),
        Object("usp_authentication_device_get_by_hardware", "@_hardware_uuid binary(16)"),
        Object("usp_authentication_collision_token_store",
               "@_device_uuid binary(16), @_collision_token varbinary(max)"),
        Object("usp_authentication_collision_token_get_by_device_uuid", "@_device_uuid binary(16)"),
        Object("usp_authentication_collision_token_remove_by_device_uuid", "@_device_uuid binary(16)"),
        Object("usp_authentication_unanswered_cloning_questions_top", "@_limit int, @_days int"),
        Object("usp_authentication_all_cloning_questions_top", "@_limit int, @_days int"),
        Object("usp_authentication_credential_store",
               "@_authenticator_uuid binary(16), @_authenticator_type int, @_entity_uuid binary(16), "
               "@_entity_type int, @_authenticator_value varbinary(max)"),
        Object("usp_authentication_credential_update",
               "@_authenticator_type int, @_entity_uuid binary(16), @_entity_type int, "
               "@_authenticator_value varbinary(max)"),
        Object("usp_authentication_credential_get_by_uuid", "@_authenticator_uuid binary(16)"),
        Object("usp_authentication_credential_remove_by_uuid", "@_authenticator_uuid binary(16)"),
        Object("usp_authentication_credential_get_uuids_by_entity", "@_entity_uuid binary(16)"),
        Object("usp_authentication_credential_get_authenticators_by_entity", "@_entity_uuid binary(16)"),
        Object("usp_authentication_session_token_store", kSessionToken),
        Object("usp_authentication_session_token_update", kSessionToken),
        Object("usp_authentication_session_token_get_by_uuid", "@_session_token_uuid binary(16)"),
        Object("usp_authentication_session_token_get_by_value", "@_token_value varbinary(max)"),
        Object("usp_authentication_session_token_get_by_entity",
               "@_entity_uuid binary(16), @_entity_type int"),
        Object("usp_authentication_session_token_get_first_tokens", "@_limit int"),
        Object("usp_authentication_session_token_remove_by_uuid", "@_session_token_uuid binary(16)"),
        Object("usp_authentication_session_token_remove_by_expiration_date", "@_expiration_date datetime"),
        Object("usp_access_token_store",
               "@token_id int, @token_uuid binary(16), @parent_id int, @parent_uuid binary(16), "
               "@token_value varbinary(max), @audience int, @issued_at datetime, @expiration_date datetime, "
               "@revoked int, @removed int"),
        Object("usp_access_token_get_by_value", "@_token_value varbinary(max)"),
        Object(
            "usp_access_token_register_store",
            "@token_id int, @token_uuid binary(16), @entity_uuid binary(16), @last_connection_time datetime"),
        Object("vw_computers_count"),
        Object("vw_activethreats_aggr"),
        Object("vw_security_product_functionality"),
        Object("vw_pomrel_updated"),
        Object("vw_functionality_problemsdetails_worst_severity"),
        Object("vw_hwinventory_overview"),
        Object("vw_loggedusers_list_overview"),
        Object("vw_identifiers_list_status"),
        Object("vw_quarantine_uploadedfile_last_event_sub"),
        Object("vw_quarantine_uploadedfile_last_event"),
        Object("vw_last_scan_event"),
        Object("vw_last_scan_list_event"),
        Object("vw_unmanaged_computers_all"),
        Object("vw_unmanaged_computers_unique"),
        Object("vw_unmanaged_computes"),
        Object("vw_unmanaged_computes_aggr"),
        Object("vw_threat_skelmar_origin"),
        Object("vw_durrow_analyses"),
        Object("vw_certificates_peercertificate_gby_serial_number"),
        Object("vw_certificates_peercertificate_gby_issuer"),
        Object("vw_certificates_authority_is_present"),
        Object("vw_appliedpolicieslist_status"),
        Object("vw_policies"),
        Object("vw_policies_ext"),
        Object("vw_not_assigned_policies"),
        Object("vw_policies_associations_relations"),
        Object("vw_exclusions_ext"),
        Object("vw_groups"),
        Object("vw_targets"),
        Object("usp_stored_installers_load", "@_stored_installer_uuid binary(16)"),
        Object("usp_stored_installers_load_all_valid"),
        Object(
            "usp_stored_installers_store",
            "@_installer_id int, @_installer_uuid binary(16), @_installer_name nvarchar(1024), "
            "@_installer_description nvarchar(1024), @_installer_expiration_timestamp datetime, "
            "@_installer_type bigint, @_installer_agent_initial_group_id int, "
            "@_installer_agent_certificate_description nvarchar(1024), @_installer_endpoint_policy_id int, "
            "@_installer_endpoint_repository_app_name nvarchar(256), "
            "@_installer_endpoint_repository_package_lang nvarchar(256), @_removed int, "
            "@_installer_data varbinary(max), @_installer_internal_metadata varbinary(max)"),
        Object("usp_stored_installers_metadata_store",
               "@_installer_uuid binary(16), @_installer_expiration_timestamp datetime, "
               "@_installer_internal_metadata varbinary(max)"),
        Object("usp_stored_installers_set_invalid_by_reference",
               "@_installer_uuid binary(16), @_invalidation_reason bigint, @_referenced_object_id int"),
        Object("usp_stored_installers_set_valid_by_reference", "@_installer_uuid binary(16)"),
    };
}

// GO is no statement of the server: the client that runs a script cuts it into batches at those
// lines. SQL Server accepts CREATE VIEW and CREATE PROCEDURE only as the first statement of a
// batch. A separator in a form that the cutting code does not know would leave two batches joined,
// and the server would refuse the second CREATE.
TEST(SqlServerScriptTest, KeepsTheFormThatBatchCuttingAndTheEngineNeed)
{
    EXPECT_THAT(Brix::Testing::SqlServerFormFaults(GetMsSqlRoutineScript()), IsEmpty());
}

// Works on what the batches create, not on how they are laid out: a script can pass here and fail
// the test above, or the other way round. Names have to be unique because a second plain CREATE of
// the same object fails on the server.
TEST(SqlServerScriptTest, CreatesEveryObjectOnceWithItsParametersInOrder)
{
    EXPECT_THAT(Brix::Testing::SqlServerObjectFaults(GetMsSqlRoutineScript(), ExpectedObjects()), IsEmpty());
}

// The checks themselves find the faults they are there for.
TEST(SqlServerScriptTest, ChecksReportEachKindOfFault)
{
    const struct
    {
        std::string script;
        // The whole message, not a part of it: a change to the wording in the checks has to be
        // repeated here.
        std::string fault;
    } cases[] = {
        {"SELECT 1\ngo\n\n", "line 2: separator written as \"go\""},
        {"SELECT 1\nGO \n\n", "line 2: separator written as \"GO \""},
        {"USE other\nGO\n\n", "line 1: USE statement"},
        {"CREATE VIEW dbo.v AS SELECT 1 FROM brix_test.dbo.t\nGO\n\n",
         "the script names the default database"},
        {"CREATE VIEW dbo.v AS SELECT 1\nGO\n", "the script does not end with a GO line and one empty line"},
        {"CREATE VIEW dbo.a AS SELECT 1\nCREATE VIEW dbo.b AS SELECT 1\nGO\n\n",
         "a: the batch holds more than one CREATE"},
        {"SET NOCOUNT ON\nCREATE VIEW [dbo].[a] AS SELECT 1\nGO\n\n",
         "a: a statement stands before the CREATE in its batch"},
        {"CREATE VIEW [other].[a] AS SELECT 1\nGO\n\n", "a: created outside schema dbo"},
    };
    for (const auto& c : cases)
    {
        // The cases share one expectation and the loop goes on after a failure, so the trace is
        // what tells which script failed.
        SCOPED_TRACE(c.script);
        // Contains asks for the message among possibly others, because one slip may break a second
        // rule too: a script whose last separator is "go" also has no proper GO line at its end.
        EXPECT_THAT(Brix::Testing::SqlServerFormFaults(c.script), ::testing::Contains(c.fault));
    }
    // Three batches with one object fault each way of writing can hide. The parameters of p stand
    // on lines of their own, indented by tabs, and end at WITH EXECUTE AS, which must not be read
    // as part of the last one. The name twice is created once as dbo.twice and once as
    // [dbo].[twice]; both spellings have to count as the same object.
    const std::string script =
        "CREATE PROCEDURE [dbo].[p]\n\t@_b int,\n\t@_a binary(16)\nWITH EXECUTE AS "
        "CALLER\nAS\nBEGIN\n\tSELECT 1\nEND\n"
        "GO\nCREATE PROCEDURE dbo.twice\nAS\nSELECT 1\nGO\nCREATE PROCEDURE [dbo].[twice]\nAS\nSELECT "
        "1\nGO\n\n";
    // ElementsAre wants exactly these messages in this order, which is that of the expected list.
    // For p the list asks for @_a before @_b while the script has @_b first, and the message shows
    // what the script has. The two spellings of twice add up to 2, and missing appears in no
    // batch.
    EXPECT_THAT(Brix::Testing::SqlServerObjectFaults(
                    script, {Object("p", "@_a binary(16), @_b int"), Object("twice"), Object("missing")}),
                ::testing::ElementsAre("p: parameters are (@_b int, @_a binary(16))",
                                       "twice: created 2 times", "missing: not created"));
    // The same script is faultless in form: wrong parameters and a repeated name are left to
    // SqlServerObjectFaults, so the two checks do not stand in for each other.
    EXPECT_THAT(Brix::Testing::SqlServerFormFaults(script), IsEmpty());
}

}  // namespace
