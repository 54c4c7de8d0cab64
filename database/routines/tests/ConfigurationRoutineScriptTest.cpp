/*
 * Checks the generated SQL Server routine script by cutting it into batches, finding the batch
 * that creates each procedure and comparing its text with expectations held here. One table of
 * routine names and parameter lists drives most of the tests, while a fixture holds the batches
 * and a map from procedure name to batch position. Two checkers, one for dynamic SQL and one for
 * tables and columns, return lists of fault texts. Both are first tried on small made-up scripts
 * with known faults and then run on the real script, where the list must be empty. The last test
 * rebuilds the script from its source parts and compares the two texts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/installer/DatabaseInstaller.h"
#include "database/routines/RoutineScripts.h"
#include "database/setup/SqlServerStreamTokenizer.h"
#include "database/testing/SqlServerScriptCheck.h"

// The SQL Server routines of the configuration objects (static objects and
// replication state, groups and computers, report templates and policies,
// console accounts, certificates, automation tasks and triggers), checked as
// text: no SQL Server runs here.

namespace
{
using Brix::Database::Routines::GetMsSqlRoutineScript;
using ::testing::IsEmpty;

// One expected procedure. The name is the key by which the tests look up its batch, so it carries
// neither schema nor brackets.
struct CRoutine
{
    // Has to match the name in the CREATE PROCEDURE line letter for letter, because the map lookup
    // is case-sensitive.
    std::string name;
    std::string parameters;  // as written in the script, comma-separated
};

// Shortens the table below. The default empty list stands for a procedure without parameters,
// which the splitting loop later turns into an empty vector.
CRoutine Object(const std::string& name, const std::string& parameters = "")
{
    return {name, parameters};
}

// Every routine of the configuration families, with its parameters in call order.
const std::vector<CRoutine>& ConfigurationRoutines()
{
    // Built once, on the first call, and then shared by the tests as a constant. A routine added
    // here is at once held to several rules: its own batch behind the two SET batches, the default
    // execution options unless it is listed as an exception, no lock hints, and tables and columns
    // that the installer creates.
    static const std::vector<CRoutine> routines = {
        // Static objects, identifiers and replication state
        Object("usp_static_object_changes_register",
               "@_object_uuid binary(16), @_object_type int, @_user_uuid binary(16), @_transaction_timestamp "
               "datetime, @_operation int"),
        Object("usp_static_object_changes_get_guard_by_uuid", "@_object_uuid binary(16)"),
        Object("usp_static_object_changes_get_by_uuid", "@_object_uuid binary(16)"),
        Object("usp_static_object_changes_get_all_greater", "@_transaction_id bigint"),
        Object("usp_static_object_changes_get_all_by_type", "@_object_type int"),
        Object("usp_static_object_type_get", "@_object_uuid binary(16)"),
        Object("usp_static_object_id_generate", "@_object_uuid binary(16)"),
        Object("usp_static_object_ids_get", "@_object_uuid binary(16)"),
        Object("usp_static_object_ids_get_many"),
        Object("usp_replication_local_peer_uuid_set", "@_local_peer_uuid binary(16)"),
        Object("usp_replication_local_peer_uuid_get"),
        Object("usp_replication_last_transaction_id_set", "@_transaction_id bigint"),
        Object("usp_replication_last_transaction_id_get"),
        Object("usp_replication_last_transaction_id_generate_next", "@_new_transaction_id bigint OUTPUT"),
        Object("usp_replication_realm_uuid_set", "@_realm_uuid char(36)"),
        Object("usp_replication_realm_uuid_get"),
        Object("usp_replication_log_filter_set",
               "@_realm_uuid binary(16), @_log_type int, @_log_severity int, @_log_is_important int"),
        Object("usp_replication_log_filter_get", "@_realm_uuid binary(16)"),
        Object("usp_replication_log_filter_clear"),
        Object("usp_log_snapshot_maxcsn_get_all"),
        Object("usp_logs_getkeyframe", "@ltype int"),
        // Groups, computers, dashboards, servers and configuration
        Object("usp_static_groups_store",
               "@_id int, @_uuid binary(16), @_parent_id int, @_parent_uuid binary(16), @_name "
               "nvarchar(1024), @_comment nvarchar(1024), @_removed int"),
        Object("usp_dynamic_groups_store",
               "@_id int, @_uuid binary(16), @_parent_id int, @_parent_uuid binary(16), @_order int, @_name "
               "nvarchar(1024), @_comment nvarchar(1024), @_template_id int, @_template_uuid binary(16), "
               "@_removed int"),
        Object("usp_dynamic_group_templates_store",
               "@_id int, @_uuid binary(16), @_name nvarchar(1024), @_comment nvarchar(1024), @_removed int, "
               "@_definition varbinary(max)"),
        Object("usp_dynamic_group_templates_store_with_time_filter",
               "@_id int, @_uuid binary(16), @_name nvarchar(1024), @_comment nvarchar(1024), @_removed int, "
               "@_definition varbinary(max), @_time_filter varbinary(max)"),
        Object("usp_computers_store",
               "@_id int, @_uuid binary(16), @_parent_id int, @_parent_uuid binary(16), @_name "
               "nvarchar(1024), @_comment nvarchar(1024), @_muted int, @_removed int, @_computer_type int"),
        Object("usp_dashboards_store",
               "@_id int, @_uuid binary(16), @_user_uuid binary(16), @_removed int, @_dashboards_data "
               "varbinary(max)"),
        Object("usp_static_groups_load_all"),
        Object("usp_static_groups_load", "@_uuid binary(16)"),
        Object("usp_dynamic_groups_load_all"),
        Object("usp_dynamic_groups_load", "@_uuid binary(16)"),
        Object("usp_dynamic_groups_get_by_template", "@_template_uuid binary(16)"),
        Object("usp_dynamic_group_templates_load", "@_uuid binary(16)"),
        Object("usp_dynamic_group_templates_load_with_time_filter", "@_uuid binary(16)"),
        Object("usp_dynamic_group_templates_get_all"),
        Object("usp_dynamic_group_templates_get_by_name", "@_name nvarchar(1024)"),
        Object("usp_computers_load_all"),
        Object("usp_computers_load_all_with_removed"),
        Object("usp_computers_load", "@_uuid binary(16)"),
        Object("usp_dashboards_load", "@_uuid binary(16)"),
        Object("usp_dashboards_get_uuid_by_user", "@_user_uuid binary(16)"),
        Object("usp_dashboards_default_get"),
        Object("usp_servers_get_by_uuid", "@_uuid binary(16)"),
        Object("usp_wakeup_get", "@uuid_ binary(16)"),
        Object("usp_configuration_get_config_data"),
        Object("usp_dashboards_default_set", "@_dashboards_data varbinary(max)"),
        Object("usp_configuration_set_config_data", "@config_data varbinary(MAX)"),
        Object("usp_wakeup_set", "@uuid_ binary(16), @counter_ bigint"),
        // Console accounts, permissions and computer users
        Object("usp_security_users_store",
               "@_id int, @_uuid binary(16), @_login nvarchar(1024), @_comment nvarchar(1024), @_full_name "
               "nvarchar(1024), @_email nvarchar(1024), @_phone nvarchar(1024), @_password_change_timestamp "
               "datetime, @_native int, @_auto_logout_time_in_minutes int, @_change_password_on_next_logon "
               "int, @_password_expiration_interval_in_days int, @_disabled int, @_two_factor_auth_enabled "
               "int, @_two_factor_auth_type int, @_two_factor_auth_is_locked int, @_two_factor_auth_app_link "
               "nvarchar(1024), @_home_group_uuid binary(16), @_removed int, @_password_hash varbinary(max), "
               "@_password_salt varbinary(max), @_user_state varbinary(max), @_two_factor_auth_state "
               "varbinary(max)"),
        Object("usp_security_users_load", "@_uuid binary(16)"),
        Object("usp_security_users_get_by_login", "@_login nvarchar(1024)"),
        Object("usp_security_users_get_by_comment", "@_comment nvarchar(1024)"),
        Object("usp_security_users_load_access_rights"),
        Object("usp_security_groups_store",
               "@_id int, @_uuid binary(16), @_name nvarchar(1024), @_comment nvarchar(1024), @_email "
               "nvarchar(1024), @_phone nvarchar(1024), @_sid nvarchar(1024), @_native int, "
               "@_auto_logout_time_in_minutes int, @_disabled int, @_two_factor_auth_enabled int, "
               "@_two_factor_auth_type int, @_home_group_uuid binary(16), @_removed int"),
        Object("usp_security_groups_load", "@_uuid binary(16)"),
        Object("usp_security_groups_get_by_sid", "@_sid nvarchar(1024)"),
        Object("usp_security_groups_to_users_store",
               "@_relation_uuid binary(16), @_group_id int, @_group_uuid binary(16), @_user_id int, "
               "@_user_uuid binary(16), @_removed int"),
        Object("usp_security_groups_to_users_load", "@_uuid binary(16)"),
        Object("usp_security_users_get_by_group", "@_uuid binary(16)"),
        Object("usp_security_groups_get_by_user", "@_uuid binary(16)"),
        Object("usp_competences_store",
               "@_id int, @_uuid binary(16), @_name nvarchar(1024), @_comment nvarchar(1024), @_removed int"),
        Object("usp_competences_load", "@_uuid binary(16)"),
        Object("usp_competence_get_by_name", "@_name nvarchar(1024)"),
        Object("usp_competences_to_security_groups_store",
               "@_relation_uuid binary(16), @_competence_id int, @_competence_uuid binary(16), @_group_id "
               "int, @_group_uuid binary(16), @_removed int"),
        Object("usp_competences_to_security_groups_load", "@_uuid binary(16)"),
        Object("usp_security_groups_get_by_competence", "@_uuid binary(16)"),
        Object("usp_competences_get_by_group", "@_uuid binary(16)"),
        Object("usp_competence_access_rights_load", "@_id int"),
        Object("usp_competence_access_rights_clear", "@_id int"),
        Object("usp_competence_access_rights_add",
               "@_id int, @_object_uuid binary(16), @_read_access int, @_use_access int, @_write_access int"),
        Object("usp_update_competence_access_right",
               "@_id int, @_object_uuid binary(16), @_read_access int, @_use_access int, @_write_access int"),
        Object("usp_managed_roles_store",
               "@_location_id nchar(36), @_competence_uuid binary(16), @_role_type int"),
        Object("usp_managed_roles_load", "@_location_id nchar(36), @_role_type int"),
        Object("usp_managed_roles_load_all"),
        Object("usp_managed_roles_remove", "@_location_id nchar(36), @_role_type int"),
        Object("usp_managed_users_store",
               "@_user_uuid binary(16), @_security_group_uuid binary(16), @_is_custom int, @_is_synchronized "
               "int"),
        Object("usp_managed_users_load", "@_user_uuid binary(16)"),
        Object("usp_managed_users_load_all"),
        Object("usp_managed_users_remove", "@_user_uuid binary(16)"),
        Object("usp_staff_user_store",
               "@staff_user_id int, @staff_user_uuid binary(16), @parentId int, @parentUuid binary(16), "
               "@removed int, @name nvarchar(1024), @description nvarchar(1024), @phone nvarchar(1024), @sid "
               "nvarchar(1024), @office_name_location nvarchar(1024), @mail nvarchar(1024), @job_title "
               "nvarchar(1024), @team_name nvarchar(1024), @data varbinary(max)"),
        Object("usp_staff_user_load", "@objUuid binary(16)"),
        Object("usp_staff_user_load_all"),
        Object("usp_staff_user_load_for_replication"),
        Object("usp_staff_relation_load_for_replication"),
        // Certificates
        Object("usp_certification_authorities_store",
               "@_id int, @_uuid binary(16), @_subject nvarchar(1024), @_comment nvarchar(1024), "
               "@_valid_from datetime, @_valid_to datetime, @_removed int, @_pfx_blob varbinary(max), "
               "@_der_blob varbinary(max)"),
        Object("usp_certification_authorities_load", "@_uuid binary(16)"),
        Object("usp_certification_authorities_load_all"),
        Object("usp_certificates_store",
               "@_id int, @_uuid binary(16), @_comment nvarchar(1024), @_subject nvarchar(1024), @_issuer "
               "nvarchar(1024), @_issuer_id int, @_issuer_uuid binary(16), @_serial_number nvarchar(1024), "
               "@_product nvarchar(1024), @_host nvarchar(1024), @_valid_from datetime, @_valid_to datetime, "
               "@_removed int, @_issuer_blob varbinary(max), @_serial_number_blob varbinary(max), @_pfx_blob "
               "varbinary(max)"),
        Object("usp_certificates_load", "@_uuid binary(16)"),
        Object("usp_certificates_get_by_serial_number", "@_serial_number nvarchar(1024)"),
        Object("usp_certificate_revocation_list_store",
               "@_id int, @_uuid binary(16), @_comment nvarchar(1024), @_subject nvarchar(1024), @_issuer "
               "nvarchar(1024), @_serial_number nvarchar(1024), @_revocation_date datetime, @_removed int, "
               "@_issuer_blob varbinary(max), @_serial_number_blob varbinary(max)"),
        Object("usp_certificate_revocation_list_load", "@_uuid binary(16)"),
        Object("usp_certificate_revocation_list_load_all"),
        // Automation tasks
        Object("usp_automation_client_task_store",
               "@_id int, @_uuid binary(16), @_type int, @_name nvarchar(1024), @_description "
               "nvarchar(1024), @_task_origin int, @_removed int, @_configuration_hash nchar(40), "
               "@_configuration varbinary(max)"),
        Object("usp_automation_client_task_get_by_uuid", "@_uuid binary(16)"),
        Object("usp_automation_client_task_set_validity",
               "@_uuid binary(16), @_is_valid int, @_invalid_reason bigint"),
        Object("usp_automation_client_task_get_soi_by_name_desc_config",
               "@_task_name nvarchar(1024), @_task_description nvarchar(1024), @_task_origin int, "
               "@_task_configuration_hash nchar(40), @_home_group_uuid binary(16)"),
        Object("usp_automation_get_expired_client_tasks", "@_row_limit INT, @_task_origin INT"),
        Object("usp_automation_server_task_store",
               "@_task_id int, @_task_uuid binary(16), @_task_type int, @_task_name nvarchar(1024), "
               "@_task_description nvarchar(1024), @_user_id int, @_user_uuid binary(16), @_removed int, "
               "@_task_configuration varbinary(max)"),
        Object("usp_automation_server_task_get_by_uuid", "@_uuid binary(16)"),
        Object("usp_automation_server_task_set_validity",
               "@_uuid binary(16), @_is_valid int, @_invalid_reason bigint"),
        Object("usp_automation_server_task_get_uuids_by_type", "@_task_type int"),
        Object("usp_automation_server_task_get_uuids_by_user", "@_user_uuid binary(16)"),
        Object("usp_automation_server_task_get_uuids_by_name_type",
               "@_task_name nvarchar(1024), @_task_type int"),
        Object("usp_automation_server_task_metadata_store",
               "@_task_id int, @_task_uuid binary(16), @_report_names nvarchar(1024), @_mail_recipients "
               "nvarchar(1024), @_file_system_path nvarchar(255)"),
        Object("usp_automation_server_task_metadata_get_by_uuid", "@_uuid binary(16)"),
        Object("usp_automation_server_task_metadata_delete", "@_task_uuid binary(16)"),
        Object("usp_automation_client_task_so_reference_store",
               "@_task_id int, @_task_uuid binary(16), @_so_uuid binary(16)"),
        Object("usp_automation_server_task_so_reference_store",
               "@_task_id int, @_task_uuid binary(16), @_so_uuid binary(16)"),
        Object("usp_automation_client_task_so_references_remove_for_task", "@_task_uuid binary(16)"),
        Object("usp_automation_server_task_so_references_remove_for_task", "@_task_uuid binary(16)"),
        Object("usp_automation_client_task_get_uuids_by_referenced_so", "@_so_uuid binary(16)"),
        Object("usp_automation_server_task_get_uuids_by_referenced_so", "@_so_uuid binary(16)"),
        Object(
            "usp_automation_client_task_repo_reference_add",
            "@_task_id int, @_task_uuid binary(16), @_reference_type int, @_package_id nvarchar(255), "
            "@_package_version nvarchar(155), @_package_os nvarchar(255), @_package_language nvarchar(255)"),
        Object(
            "usp_automation_server_task_repo_reference_add",
            "@_task_id int, @_task_uuid binary(16), @_reference_type int, @_package_id nvarchar(255), "
            "@_package_version nvarchar(155), @_package_os nvarchar(255), @_package_language nvarchar(255)"),
        Object("usp_automation_client_task_repo_references_remove_ft", "@_task_uuid binary(16)"),
        Object("usp_automation_server_task_repo_references_remove_ft", "@_task_uuid binary(16)"),
        Object("usp_automation_client_task_get_uuids_by_referenced_pkg",
               "@_reference_type int, @_package_id nvarchar(255), @_package_version nvarchar(125), "
               "@_package_os nvarchar(255), @_package_language nvarchar(255)"),
        Object("usp_automation_server_task_get_uuids_by_referenced_pkg",
               "@_reference_type int, @_package_id nvarchar(255), @_package_version nvarchar(125), "
               "@_package_os nvarchar(255), @_package_language nvarchar(255)"),
        Object("usp_automation_get_referenced_packages", "@_reference_type int"),
        // Server triggers
        Object(
            "usp_automation_server_trigger_store",
            "@_trigger_id int, @_trigger_uuid binary(16), @_trigger_type int, @_trigger_name nvarchar(1024), "
            "@_trigger_description nvarchar(1024), @_removed int, @_trigger_configuration varbinary(max)"),
        Object("usp_automation_server_trigger_set_enabled", "@_uuid binary(16), @_is_enabled int"),
        Object("usp_automation_server_trigger_set_validity",
               "@_uuid binary(16), @_is_valid int, @_invalid_reason bigint"),
        Object("usp_automation_server_trigger_get_by_uuid", "@_uuid binary(16)"),
        Object("usp_automation_server_trigger_get_all_uuids",
               "@_only_enabled int, @_only_valid int, @_only_user_enabled int"),
        Object("usp_automation_server_trigger_get_uuids_by_name_type",
               "@_trigger_name nvarchar(1024), @_trigger_type int"),
        Object("usp_automation_server_trigger_metadata_store",
               "@_trigger_id int, @_trigger_uuid binary(16), @_description nvarchar(512), "
               "@_time_specification nvarchar(512), @_trigger_metadata_configuration nvarchar(4000)"),
        Object("usp_automation_server_trigger_metadata_get_by_uuid", "@_uuid binary(16)"),
        Object("usp_automation_server_trigger_metadata_delete", "@_trigger_uuid binary(16)"),
        Object("usp_automation_server_trigger_so_reference_store",
               "@_trigger_id int, @_trigger_uuid binary(16), @_so_uuid binary(16)"),
        Object("usp_automation_server_trigger_so_references_remove_for_trigger", "@_trigger_uuid binary(16)"),
        Object("usp_automation_server_trigger_get_uuids_by_referenced_so", "@_so_uuid binary(16)"),
        Object(
            "usp_automation_server_trigger_repo_reference_add",
            "@_trigger_id int, @_trigger_uuid binary(16), @_reference_type int, @_package_id nvarchar(255), "
            "@_package_version nvarchar(155), @_package_os nvarchar(255), @_package_language nvarchar(255)"),
        Object("usp_automation_server_trigger_repo_references_remove_ft", "@_trigger_uuid binary(16)"),
        Object("usp_automation_server_trigger_get_uuids_by_referenced_pkg",
               "@_reference_type int, @_package_id nvarchar(255), @_package_version nvarchar(125), "
               "@_package_os nvarchar(255), @_package_language nvarchar(255)"),
        Object("usp_automation_server_task_trigger_relation_store",
               "@_task_id int, @_task_uuid binary(16), @_trigger_id int, @_trigger_uuid binary(16)"),
        Object("usp_automation_server_task_trigger_relation_load",
               "@_task_uuid binary(16), @_trigger_uuid binary(16)"),
        Object("usp_automation_server_task_trigger_relation_remove_certain",
               "@_task_uuid binary(16), @_trigger_uuid binary(16)"),
        Object("usp_automation_server_task_trigger_relation_remove_by_trigger", "@_trigger_uuid binary(16)"),
        Object("usp_automation_server_task_trigger_relation_remove_by_task", "@_task_uuid binary(16)"),
        Object("usp_automation_server_task_get_uuids_for_trigger", "@_trigger_uuid binary(16)"),
        Object("usp_automation_server_trigger_get_uuids_for_task", "@_task_uuid binary(16)"),
        // Client triggers and trigger groups
        Object(
            "usp_automation_client_trigger_group_store",
            "@_trigger_group_id int, @_trigger_group_uuid binary(16), @_trigger_group_description "
            "nvarchar(1024), @_trigger_group_type int, @_task_id int, @_task_uuid binary(16), @_removed int, "
            "@_has_expiration int, @_expiration_is_utc int, @_expiration datetime, @_expiration_max_utc "
            "datetime, @_trigger_group_configuration varbinary(max), @_unprocessed_targets varbinary(max)"),
        Object("usp_automation_client_trigger_group_get_by_uuid", "@_trigger_group_uuid binary(16)"),
        Object("usp_automation_client_triggers_load_all_unprocessed_targets"),
        Object("usp_automation_client_trigger_group_get_uuids_by_task", "@_task_uuid binary(16)"),
        Object("usp_automation_client_trigger_group_get_active_uuids", "@_timestamp_utc datetime"),
        Object("usp_automation_client_trigger_group_get_active_uuids_sg", "@_timestamp_utc datetime"),
        Object("usp_automation_client_trigger_group_get_active_uuids_dg", "@_timestamp_utc datetime"),
        Object("usp_automation_client_trigger_group_targets_count_set",
               "@_trigger_group_uuid binary(16), @_target_computers_count int, @_target_static_groups_count "
               "int, @_target_dynamic_groups_count int"),
        Object("usp_automation_client_trigger_group_targets_count_get", "@_trigger_group_uuid binary(16)"),
        Object("usp_automation_client_trigger_store",
               "@_trigger_id int, @_trigger_uuid binary(16), @_trigger_group_id int, @_trigger_group_uuid "
               "binary(16), @_so_type int, @_trigger_type int, @_task_id int, @_task_uuid binary(16), "
               "@_target_id int, @_target_uuid binary(16), @_removed int"),
        Object("usp_automation_client_trigger_get_by_uuid", "@_uuid binary(16)"),
        Object("usp_automation_client_trigger_get_uuids_by_task", "@_task_uuid binary(16)"),
        Object("usp_automation_client_trigger_get_uuids_by_target", "@_target_uuid binary(16)"),
        Object("usp_automation_client_triggers_get_by_trigger_group", "@_trigger_group_id int"),
        Object("usp_automation_client_trigger_group_get_targets", "@_trigger_group_id int, @_so_type int"),
        Object("usp_automation_client_triggers_load_all_with_removed"),
        Object("usp_automation_client_trigger_group_get_id_for_trigger_uuid", "@_trigger_uuid binary(16)"),
        Object("usp_automation_client_trigger_group_plan_targets_store",
               "@_uuid binary(16), @_trigger_group_targets varbinary(max)"),
        Object("usp_automation_client_trigger_group_plan_targets_load", "@_uuid binary(16)"),
        Object("usp_automation_client_trigger_group_plan_targets_remove", "@_uuid binary(16)"),
        // Report templates and policies
        Object("usp_report_template_store",
               "@_id int, @_uuid binary(16), @_category_uuid binary(16), @_name nvarchar(1024), @_comment "
               "nvarchar(1024), @_charttype int, @_removed int, @_data varbinary(max)"),
        Object("usp_report_template_category_store",
               "@_id int, @_uuid binary(16), @_name nvarchar(1024), @_comment nvarchar(1024), @_removed int"),
        Object("usp_policies_policy_store",
               "@_id int, @_uuid binary(16), @_name nvarchar(1024), @_description nvarchar(1024), @_product "
               "nvarchar(255), @_removed int, @_data varbinary(max), @_is_locked int, @_envelope_for int"),
        Object("usp_policies_relation_store",
               "@_relation_id int, @_relation_uuid binary(16), @_relation_type int, @_parent_id int, "
               "@_parent_uuid binary(16), @_removed int"),
        Object("usp_policies_relation_associations_add",
               "@_relation_id int, @_relation_uuid binary(16), @_policy_id int, @_policy_uuid binary(16), "
               "@_priority int, @_assignment_uuid binary(16)"),
        Object("usp_policies_relation_associations_clear", "@_relation_id int"),
        Object("usp_report_template_load", "@_uuid binary(16)"),
        Object("usp_report_template_get_all"),
        Object("usp_report_template_get_by_name", "@_name nvarchar(1024)"),
        Object("usp_report_template_get_by_category", "@_category_uuid binary(16)"),
        Object("usp_report_template_category_load", "@_uuid binary(16)"),
        Object("usp_report_template_category_get_by_name", "@_name nvarchar(1024)"),
        Object("usp_policies_policy_load", "@_policy_uuid binary(16)"),
        Object("usp_policies_policy_get_by_name_product",
               "@_policy_name nvarchar(1024), @_policy_product nvarchar(255)"),
        Object("usp_policies_policy_get_all_uuids"),
        Object("usp_policies_relation_load", "@_relation_uuid binary(16), @_relation_type int"),
        Object("usp_policies_relation_get_by_parent", "@_parent_uuid binary(16)"),
        Object("usp_policies_relation_get_by_policy", "@_policy_uuid binary(16)"),
        Object("usp_policies_relation_associations_load", "@_relation_id int"),
        // Server trigger states and group-size samples
        Object("usp_automation_server_trigger_set_state",
               "@_trigger_uuid binary(16), @_trigger_enabled int, @_trigger_state varbinary(max)"),
        Object("usp_automation_server_trigger_get_state", "@_trigger_uuid binary(16)"),
        Object("usp_automation_server_trigger_remove_state", "@_trigger_uuid binary(16)"),
        Object("usp_automation_server_trigger_add_state_cardinality",
               "@_trigger_uuid binary(16), @_group_uuid binary(16), @_occurred bigint, @_group_cardinality "
               "int, @_time_window_size bigint"),
        Object("usp_automation_server_trigger_get_state_cardinalities",
               "@_trigger_uuid binary(16), @_group_uuid binary(16)"),
        Object("usp_automation_server_trigger_remove_state_cardinalities",
               "@_trigger_uuid binary(16), @_group_uuid binary(16)"),
    };
    return routines;
}

// Splits a script with the set-up's own tokenizer, so the tests see the batches that this
// tokenizer yields and not those of a second parser. Positions in the returned vector follow the
// script, and the tests on order and neighbouring batches depend on that.
std::vector<std::string> Batches(const std::string& script)
{
    Brix::Setup::Common::Database::Framework::SQLServer::CSqlServerStreamTokenizer tokenizer;
    std::istringstream in(script);
    std::vector<std::string> batches;
    // The tokenizer refills the same string on each turn and ends the loop by returning false, so
    // every batch is copied into the vector before the next call.
    for (std::string batch; tokenizer.GetNextStatement(in, batch);)
        batches.push_back(batch);
    return batches;
}

// The name of the procedure that a batch creates, empty for other batches.
std::string CreatedProcedure(const std::string& batch)
{
    // The name may be written as [dbo].[name] or as dbo.name, and each form has a capture group of
    // its own. The leading line break ties the match to the start of a line, so a DROP PROCEDURE
    // or an indented mention does not count as a creation.
    static const std::regex create(R"(\nCREATE PROCEDURE (?:\[dbo\]\.\[(\w+)\]|dbo\.(\w+)))");
    std::smatch match;
    // The added line break lets a CREATE PROCEDURE on the very first line match as well. The text
    // needs a named variable, since the match results keep iterators into it and are read after
    // the search.
    const std::string text = "\n" + batch;
    if (!std::regex_search(text, match, create))
        return {};
    // Only one of the two groups takes part in a match, and the other one reports itself as not
    // matched. For "CREATE PROCEDURE dbo.p" group 1 is unset and group 2 gives "p".
    return match[1].matched ? match[1].str() : match[2].str();
}

// The position of each procedure's batch among the script's batches.
std::map<std::string, std::size_t> ProcedureIndex(const std::vector<std::string>& batches)
{
    // Batches that create no procedure, such as SET options and guards, get no entry but still
    // count in the positions. Subtracting from a position therefore reaches the batches that stand
    // directly before a procedure.
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < batches.size(); ++i)
        if (const auto name = CreatedProcedure(batches[i]); !name.empty())
            index.emplace(name, i);
    // If a name were created twice, emplace would have kept the first position. Double creation
    // has to be detected elsewhere, as this map cannot show it.
    return index;
}

// Works on a copy and changes single bytes, which is enough for SQL keywords. The cast to unsigned
// char is needed because tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Googletest builds a new fixture object for each TEST_F, so the script is split and indexed again
// for each of them and no test can disturb the data of another.
class ConfigurationRoutineScriptTest : public ::testing::Test
{
protected:
    // Must stay declared before the index. Members are initialised in the order of their
    // declaration, and the index is computed from this vector.
    const std::vector<std::string> m_batches = Batches(GetMsSqlRoutineScript());
    // Covers every procedure that the script creates, including those that are not in the table of
    // expected routines.
    const std::map<std::string, std::size_t> m_index = ProcedureIndex(m_batches);

    // Gives the batch text by reference, valid as long as the fixture lives. An unknown routine
    // gives an empty string instead of a failure, so a caller that needs the batch has to check
    // for that itself.
    const std::string& BatchOf(const std::string& routine) const
    {
        // Static, so that the reference returned for an unknown name still points to a living
        // object after the function ends.
        static const std::string none;
        const auto found = m_index.find(routine);
        return found == m_index.end() ? none : m_batches[found->second];
    }
};

// Each routine is created exactly once, with its parameters in call order.
TEST(ConfigurationRoutineObjectsTest, EveryRoutineIsCreatedOnceWithItsParametersInOrder)
{
    // Translates the table into the form that the shared script check takes: a name and a vector
    // with one entry per parameter, type included.
    std::vector<Brix::Testing::CSqlServerObject> expected;
    for (const auto& routine : ConfigurationRoutines())
    {
        Brix::Testing::CSqlServerObject object{routine.name, {}};
        // Each parameter begins with "@"; a type may hold a comma of its own.
        std::size_t start = 0;
        // Example: in "@_id int, @_name nvarchar(1024)" the first separator is at 8, so the first
        // piece is "@_id int" and the next start is 10, the second "@". An empty list has size 0,
        // so the loop does not run and the vector stays empty.
        while (start < routine.parameters.size())
        {
            // Searching for the comma together with the next "@" leaves a type such as decimal(10,
            // 2) in one piece, because a digit follows its comma.
            const auto next = routine.parameters.find(", @", start);
            // For the last parameter next is npos. The length is then far larger than the rest of
            // the string, and substr cuts it off at the end.
            object.parameters.push_back(routine.parameters.substr(start, next - start));
            // Skips the comma and the blank but not the "@", which belongs to the next parameter.
            // After the last one, start becomes npos, which is never below the size, and the loop
            // ends.
            start = next == std::string::npos ? std::string::npos : next + 2;
        }
        expected.push_back(std::move(object));
    }
    // The check returns its findings as a list, so a failure prints what was found and not just
    // that something differs.
    EXPECT_THAT(Brix::Testing::SqlServerObjectFaults(GetMsSqlRoutineScript(), expected), IsEmpty());
}

// SQL Server accepts CREATE PROCEDURE only as the first statement of a batch, and it stores the
// ANSI_NULLS and QUOTED_IDENTIFIER settings of that moment with the procedure. Hence both SET
// batches have to come directly before every single routine; a pair further up in the script would
// not satisfy this test.
TEST_F(ConfigurationRoutineScriptTest, EachRoutineStandsInItsOwnBatchBehindTheOptionPair)
{
    for (const auto& routine : ConfigurationRoutines())
    {
        SCOPED_TRACE(routine.name);
        const auto found = m_index.find(routine.name);
        // An assertion and not an expectation, because the next lines dereference the iterator. It
        // also ends the whole test, so routines later in the table are not looked at after a
        // missing one.
        ASSERT_NE(found, m_index.end());
        // Positions are unsigned. With a position of 0 or 1, subtracting 2 would wrap round to a
        // huge index and read outside the vector.
        ASSERT_GE(found->second, 2u);
        // Only the end is compared, since this batch may begin with other text, such as a heading
        // comment that stands before the first SET. The second SET batch has no such freedom and
        // must match as a whole.
        EXPECT_THAT(m_batches[found->second - 2], ::testing::EndsWith("SET ANSI_NULLS ON"));
        EXPECT_EQ(m_batches[found->second - 1], "SET QUOTED_IDENTIFIER ON");
    }
}

// Compares three settings of each routine with its expected combination: the EXECUTE AS CALLER
// clause in the header, and XACT_ABORT and NOCOUNT at the top of the body. XACT_ABORT makes a
// run-time error roll back the whole transaction, and NOCOUNT stops the row count messages, so a
// change of either can be felt by the callers.
TEST_F(ConfigurationRoutineScriptTest, ExecutionOptionsFollowEachRoutine)
{
    // The expected settings of one routine. The order of the fields matters, because the table
    // below fills them by position.
    struct COptions
    {
        bool executeAsCaller;
        bool xactAbort;
        bool nocount;
    };
    // Routines that differ from the usual case, in which all three settings are present. {false,
    // true, true}, for instance, means no EXECUTE AS clause but both SET lines. An entry works in
    // both directions: a setting marked false must be absent, so adding it to the script means
    // changing the entry too.
    const std::map<std::string, COptions> exceptions = {
        {"usp_replication_realm_uuid_get", {false, false, true}},
        {"usp_replication_realm_uuid_set", {false, false, true}},
        {"usp_wakeup_get", {false, true, true}},
        {"usp_wakeup_set", {false, true, true}},
        {"usp_configuration_get_config_data", {false, false, true}},
        {"usp_configuration_set_config_data", {false, false, true}},
        {"usp_staff_user_store", {false, false, true}},
        {"usp_staff_user_load", {false, false, true}},
        {"usp_staff_user_load_all", {false, false, true}},
        {"usp_staff_user_load_for_replication", {false, false, true}},
        {"usp_staff_relation_load_for_replication", {false, false, true}},
        {"usp_automation_get_expired_client_tasks", {true, false, false}},
        {"usp_automation_server_task_metadata_store", {true, false, false}},
        {"usp_automation_server_task_metadata_delete", {true, false, false}},
        {"usp_automation_server_trigger_metadata_store", {true, false, false}},
        {"usp_automation_server_trigger_metadata_delete", {true, false, false}},
        {"usp_automation_client_triggers_load_all_with_removed", {true, false, false}},
        {"usp_automation_client_triggers_load_all_unprocessed_targets", {true, false, false}},
    };
    for (const auto& routine : ConfigurationRoutines())
    {
        SCOPED_TRACE(routine.name);
        const std::string& batch = BatchOf(routine.name);
        // An empty batch means that the routine was not found. Stopping here gives a clear failure
        // in place of misleading ones about its options.
        ASSERT_FALSE(batch.empty());
        const auto exception = exceptions.find(routine.name);
        // A routine without an entry in the exceptions must have all three settings, so a new
        // routine is held to the full set by default.
        const COptions expected =
            exception == exceptions.end() ? COptions{true, true, true} : exception->second;
        // The clause must fill a line of its own directly before AS. Comparing two truth values
        // checks presence and absence with the same statement.
        EXPECT_EQ(batch.find("\nWITH EXECUTE AS CALLER\nAS\n") != std::string::npos,
                  expected.executeAsCaller);
        // Finds the end of the header. It works with and without the EXECUTE AS clause, because in
        // both cases AS and BEGIN each stand alone on their line.
        const auto begin = batch.find("\nAS\nBEGIN\n");
        ASSERT_NE(begin, std::string::npos);
        // The marker is 10 characters long: three line breaks, two letters of AS and five of
        // BEGIN. The body thus starts with the first line after BEGIN.
        const std::string body = batch.substr(begin + 10);
        // Builds the exact text with which the body has to begin, including the tab, the double
        // blanks and XACT_ABORT before NOCOUNT. For usp_wakeup_get this gives both lines; for
        // usp_automation_get_expired_client_tasks it stays empty.
        std::string options;
        if (expected.xactAbort)
            options += "\tSET  XACT_ABORT  ON\n";
        if (expected.nocount)
            options += "\tSET  NOCOUNT  ON\n";
        // An empty expectation is a prefix of every body, so this line alone proves nothing for
        // routines without SET lines. The two searches below close that gap by looking for the
        // words anywhere in the body.
        EXPECT_THAT(body, ::testing::StartsWith(options));
        EXPECT_EQ(body.find("XACT_ABORT") != std::string::npos, expected.xactAbort);
        EXPECT_EQ(body.find("NOCOUNT") != std::string::npos, expected.nocount);
    }
}

// Identifier generation serialises writers per uuid and the change counter is
// written before it is read; nothing else takes a lock hint.
TEST_F(ConfigurationRoutineScriptTest, LockHintsAndStatementOrderWhereWritersSerialise)
{
    // Each case lists pieces of SQL that must appear in the batch one after another, with other
    // text allowed between them. In usp_static_object_id_generate a plain read returns early if
    // the uuid is known. Otherwise the read is repeated under UPDLOCK and SERIALIZABLE, which
    // locks the key range even when no row exists yet, so two sessions cannot both conclude that
    // the uuid is new before the INSERT.
    const struct
    {
        std::string routine;
        // Compared letter for letter, blanks and case included, so rewording a statement in the
        // script means changing its piece here.
        std::vector<std::string> inOrder;
    } cases[] = {
        {"usp_static_object_id_generate",
         {"IF EXISTS (SELECT object_id FROM dbo.tbl_static_object_ids WHERE object_uuid = @_object_uuid)",
          "RETURN",
          "FROM dbo.tbl_static_object_ids WITH (updlock,serializable) WHERE object_uuid = @_object_uuid",
          "INSERT INTO dbo.tbl_static_object_ids (object_uuid) VALUES (@_object_uuid)"}},
        {"usp_replication_last_transaction_id_generate_next",
         {"UPDATE dbo.tbl_replication_last_transaction_id SET last_transaction_id = last_transaction_id + 1",
          "SELECT @_new_transaction_id = last_transaction_id FROM dbo.tbl_replication_last_transaction_id"}},
        {"usp_static_object_changes_register",
         {"FROM dbo.tbl_replication_local_peer",
          "EXEC dbo.usp_replication_last_transaction_id_generate_next @transaction_id OUTPUT",
          "SET @_transaction_timestamp = GETDATE()", "object_version = object_version + 1"}},
        {"usp_static_object_ids_get",
         {"EXEC dbo.usp_static_object_id_generate @_object_uuid",
          "SELECT object_id FROM dbo.tbl_static_object_ids"}},
        {"usp_static_object_ids_get_many",
         {"FROM #ObjectCreationTemporary", "EXEC dbo.usp_static_object_id_generate @object_uuid",
          "WHERE ids.object_uuid IN (SELECT t.object_uuid FROM #ObjectCreationTemporary t)"}},
    };
    // In the counter routine the UPDATE has to come first because it locks the row. A session that
    // read the value before updating could share its number with another session doing the same.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.routine);
        const std::string& batch = BatchOf(c.routine);
        // The place from which the next piece is searched. It only moves forward, and that is what
        // turns a set of searches into a check of order.
        std::size_t at = 0;
        for (const auto& fragment : c.inOrder)
        {
            SCOPED_TRACE(fragment);
            const auto found = batch.find(fragment, at);
            // A missing routine fails here too, as its batch is empty and the first piece cannot
            // be found in it.
            ASSERT_NE(found, std::string::npos);
            // Continues behind the piece just found, so no text serves twice. "RETURN", for
            // example, has to be found after the IF EXISTS line and before the read with the lock
            // hints.
            at = found + fragment.size();
        }
    }
    // The second half of the test goes through the whole table and refuses lock hints everywhere
    // else, which keeps the locking confined to one routine.
    for (const auto& routine : ConfigurationRoutines())
    {
        // The one routine that needs its hints, as checked in the first case above.
        if (routine.name == "usp_static_object_id_generate")
            continue;
        SCOPED_TRACE(routine.name);
        // Lower case on both sides finds a hint however it is written. The search looks at the
        // plain text of the batch, so a comment or a column name containing one of these words
        // would fail as well.
        const std::string batch = Lower(BatchOf(routine.name));
        for (const char* hint :
             {"updlock", "serializable", "holdlock", "nolock", "rowlock", "tablock", "readpast"})
            EXPECT_EQ(batch.find(hint), std::string::npos) << hint;
    }
}

// A routine that runs another is created after it, and the callee exists.
TEST_F(ConfigurationRoutineScriptTest, CalledProceduresAreCreatedFirst)
{
    // Recognises calls written as EXEC dbo.name or EXECUTE dbo.name, with one blank and no
    // brackets. New calls should keep this form so that they are checked. The clause WITH EXECUTE
    // AS CALLER and calls of sp_executesql do not match, because no "dbo." follows.
    static const std::regex call(R"(\bEXEC(?:UTE)? dbo\.(\w+))");
    // Counts the calls that were recognised, so that the test can tell a script in good order from
    // a pattern that finds nothing.
    int calls = 0;
    // Goes through every procedure of the script and not only the configuration routines. The map
    // is sorted by name, which says nothing about creation order, so the stored batch positions
    // are compared.
    for (const auto& [caller, index] : m_index)
    {
        const std::string& batch = m_batches[index];
        for (std::sregex_iterator it(batch.begin(), batch.end(), call), end; it != end; ++it)
        {
            SCOPED_TRACE(caller + " runs " + (*it)[1].str());
            const auto callee = m_index.find((*it)[1].str());
            // Has to stop the test when the callee is unknown, since the next line reads its
            // position. SQL Server would still create a caller whose callee is missing and merely
            // print a message, so the gap would show only when the routine runs.
            ASSERT_NE(callee, m_index.end());
            // The comparison is strict, so a procedure that called itself in this form would fail
            // too.
            EXPECT_LT(callee->second, index);
            ++calls;
        }
    }
    // Three calls are known from the order test above: the change registration runs the
    // transaction counter, and the two routines that fetch identifiers each run the generator.
    // Fewer would mean that the pattern no longer fits the script and the loop had checked too
    // little.
    EXPECT_GE(calls, 3);
}

// Pins down two batches that are not procedures: the guard that drops one routine before it is
// created again, and the SET ANSI_PADDING batch. Both work by their position, so it is their place
// among the batches that is compared.
TEST_F(ConfigurationRoutineScriptTest, GuardAndPaddingBatchesStandWhereTheyBelong)
{
    const std::string guarded = "usp_automation_client_trigger_group_get_id_for_trigger_uuid";
    // The expected guard with its exact line break and indentation. CREATE PROCEDURE fails if the
    // name already exists, so the old procedure is dropped first, and the 'P' limits the lookup to
    // stored procedures.
    const std::string guard =
        "IF OBJECT_ID('dbo." + guarded + "', 'P') IS NOT NULL\n  DROP PROCEDURE [dbo].[" + guarded + "]";
    // Reading with at() throws if the routine is missing, which googletest reports as a failure of
    // this test.
    const auto at = m_index.at(guarded);
    // Counted back from the procedure, the option pair takes places 1 and 2 and the guard place 3.
    // The check keeps the unsigned subtraction from wrapping.
    ASSERT_GE(at, 3u);
    EXPECT_EQ(m_batches[at - 3], guard);
    // Together with the line above this proves that the guard stands before its own routine and
    // nowhere else.
    EXPECT_EQ(std::count(m_batches.begin(), m_batches.end(), guard), 1);
    // The padding option is set once, right after the change registration.
    const auto padding = std::find(m_batches.begin(), m_batches.end(), "SET ANSI_PADDING ON");
    ASSERT_NE(padding, m_batches.end());
    // If the change registration were batch 12, the option would have to be batch 13. A batch
    // inserted between the two breaks this line even if the option itself is unchanged.
    EXPECT_EQ(padding - m_batches.begin(), m_index.at("usp_static_object_changes_register") + 1);
    EXPECT_EQ(std::count(m_batches.begin(), m_batches.end(), "SET ANSI_PADDING ON"), 1);
}

// The parameter names of the procedure that a batch creates.
std::vector<std::string> ParameterNames(const std::string& batch)
{
    // Reads the header line by line and expects the layout of the script: the CREATE line first,
    // then one parameter per line, then a line that begins with WITH, AS or RETURNS. A parameter
    // on the CREATE line itself is not collected, and of several on one line only the first is.
    std::vector<std::string> names;
    std::istringstream in(batch);
    // Set by the CREATE line. Until then lines with an "@" are ignored, so a comment above the
    // procedure adds no names.
    bool inHeader = false;
    for (std::string line; std::getline(in, line);)
    {
        // The keywords count only at the very start of a line. Parameter lines are indented and
        // therefore cannot end the header by accident.
        if (line.starts_with("CREATE PROCEDURE") || line.starts_with("CREATE FUNCTION"))
            inHeader = true;
        else if (inHeader &&
                 (line.starts_with("WITH") || line.starts_with("AS") || line.starts_with("RETURNS")))
            break;
        else if (inHeader && line.find('@') != std::string::npos)
        {
            const auto at = line.find('@');
            // Takes the name up to the first blank, tab, comma or bracket. From "\t@_table
            // nvarchar(128)," with the "@" at 1 and the blank at 8 it cuts 7 characters,
            // "@_table".
            names.push_back(line.substr(at, line.find_first_of(" \t,)", at) - at));
        }
    }
    return names;
}

// Where a batch runs dynamic SQL, the statement text may quote a parameter as
// an identifier (QUOTENAME) but never paste its value; values travel as
// sp_executesql parameters. A string executed with EXEC (...) is refused.
std::vector<std::string> DynamicSqlFaults(const std::string& script)
{
    // Blanks and line breaks may stand between the word and the bracket. EXEC dbo.name and EXEC
    // sp_executesql are not matched, because a name follows and not a bracket.
    static const std::regex executeString(R"(\bexec(?:ute)?\s*\()", std::regex::icase);
    // Matches QUOTENAME with a variable as its single argument, the form that brackets an
    // identifier. A call with a second argument for another quote character is not covered, so a
    // parameter used that way is still reported.
    static const std::regex quoted(R"(quotename\s*\(\s*@\w+\s*\))", std::regex::icase);
    std::vector<std::string> faults;
    const auto batches = Batches(script);
    for (std::size_t i = 0; i < batches.size(); ++i)
    {
        const std::string& batch = batches[i];
        // Counts from 1 in the messages, so the first batch of a script is "batch 1".
        const std::string where = "batch " + std::to_string(i + 1) + ": ";
        // Applies to every batch, also to those without parameters, and therefore comes before the
        // test for sp_executesql.
        if (std::regex_search(batch, executeString))
            faults.push_back(where + "EXEC of a string");
        // Without sp_executesql a plus sign is ordinary arithmetic or string joining in static
        // SQL, as in "SELECT a + @_value", and must not be reported.
        if (Lower(batch).find("sp_executesql") == std::string::npos)
            continue;
        // Only the parameters of the procedure are looked for. Joining pieces held in local
        // variables such as @s stays allowed.
        const auto parameters = ParameterNames(batch);
        std::istringstream in(batch);
        for (std::string line; std::getline(in, line);)
        {
            // Text is joined with "+", so only lines that hold one are examined. A line such as
            // "EXEC sp_executesql @s, N'@a int', @a = @_value" passes, because there the value
            // travels as a parameter. The check goes line by line, so it needs the sign and the
            // parameter on the same line.
            if (line.find('+') == std::string::npos)
                continue;
            // Removes the permitted uses before the search. "N'SELECT a FROM ' +
            // QUOTENAME(@_table)" becomes "N'SELECT a FROM ' + ", in which @_table no longer
            // occurs.
            const std::string rest = std::regex_replace(line, quoted, "");
            // The word boundary added to each name keeps @_id from matching inside @_id_list. The
            // names consist of "@" and word characters, so they need no escaping in a pattern. A
            // line that joins two parameters gives two faults.
            for (const auto& parameter : parameters)
                if (std::regex_search(rest, std::regex(parameter + R"(\b)")))
                    faults.push_back(where + "pastes " + parameter + " into a statement");
        }
    }
    return faults;
}

// Tries the checker on made-up procedures, both faulty and correct. Without it, a pattern that
// stopped matching would let the test of the real script pass with an empty list.
TEST(DynamicSqlCheckTest, FindsPastedParametersAndExecutedStrings)
{
    // Common start of the cases, in the layout that the parameter reader expects: two indented
    // parameter lines, closed by a line with AS. One parameter serves as an identifier and the
    // other as a value.
    const std::string header =
        "CREATE PROCEDURE [dbo].[p]\n\t@_table nvarchar(128),\n\t@_value int\nAS\nBEGIN\n";
    // The first three cases must be reported: a string run by EXEC, a value joined directly, and a
    // value joined through CAST, which does not hide it. The last two must pass: an identifier
    // inside QUOTENAME with the value handed over separately, and a sum in static SQL.
    const struct
    {
        std::string body;
        // The complete list in the expected order. An empty one states that the body must not be
        // reported at all.
        std::vector<std::string> faults;
    } cases[] = {
        {"\tEXEC ('SELECT 1')\n", {"batch 1: EXEC of a string"}},
        {"\tSET @s = N'SELECT a FROM t WHERE a = ' + @_value\n\tEXEC sp_executesql @s\n",
         {"batch 1: pastes @_value into a statement"}},
        {"\tSET @s = N'SELECT a FROM t WHERE a = ' + CAST(@_value AS nvarchar(12))\n\tEXEC sp_executesql "
         "@s\n",
         {"batch 1: pastes @_value into a statement"}},
        {"\tSET @s = N'SELECT a FROM ' + QUOTENAME(@_table) + N' WHERE a = @a'\n"
         "\tEXEC sp_executesql @s, N'@a int', @a = @_value\n",
         {}},
        {"\tSELECT a + @_value FROM dbo.t\n", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        // Adds the end of the procedure and a GO line, so that the text passes through the
        // tokenizer like a real script and comes out as batch 1.
        EXPECT_EQ(DynamicSqlFaults(header + c.body + "END\nGO\n\n"), c.faults);
    }
}

// Looks at the whole script, so routines outside the configuration families have to keep the same
// rule.
TEST(DynamicSqlCheckTest, NoRoutineOfTheScriptPastesAParameterIntoDynamicSql)
{
    EXPECT_THAT(DynamicSqlFaults(GetMsSqlRoutineScript()), IsEmpty());
}

// What the installer's SQL Server tables lack for the routines of the given
// batches: every table they name is created once, with every column that
// their INSERT lists, UPDATE assignments and plain SELECT lists name.
std::vector<std::string> MissingTableFaults(const std::string& tables,
                                            const std::vector<std::string>& batches)
{
    // The first group is the table name and the second its column lines. The lazy match stops at
    // the first line that begins with a closing bracket; brackets inside types, as in
    // nvarchar(10), do not end it because they are not at the start of a line.
    static const std::regex create(R"(CREATE TABLE dbo\.(\w+) \(\n([\s\S]*?)\n\))");
    // The names found in each table definition. Definitions of the same table are merged here,
    // which does no harm because the count below reports the table anyway.
    std::map<std::string, std::set<std::string>> columns;
    // Counted separately from the columns, since a map of names alone could not tell one creation
    // from two.
    std::map<std::string, int> creates;
    for (std::sregex_iterator it(tables.begin(), tables.end(), create), end; it != end; ++it)
    {
        ++creates[(*it)[1]];
        std::istringstream in((*it)[2].str());
        for (std::string line; std::getline(in, line);)
        {
            // The first word of each line is taken as the column name, and reading by words skips
            // the leading tab. A constraint line adds its first word too, which merely puts one
            // more name into the set.
            std::istringstream words(line);
            std::string column;
            words >> column;
            // Removes the brackets: "[a_name]" has 8 characters, and the 6 from position 1 give
            // "a_name". The size test makes sure that something remains between them.
            if (column.size() > 2 && column.front() == '[')
                column = column.substr(1, column.size() - 2);
            columns[(*it)[1]].insert(column);
        }
    }
    // Finds every mention of a table, in whatever kind of statement. Temporary tables such as
    // #ObjectCreationTemporary have no dbo prefix and are left out, as the installer does not
    // create them.
    static const std::regex table(R"(\bdbo\.(tbl_\w+))");
    // Needs a column list after the table name. The list ends at the first closing bracket, so the
    // VALUES part is not read as columns.
    static const std::regex insert(R"(INSERT INTO dbo\.(\w+) \(([^)]*)\))");
    // The assignments run up to WHERE or, in an UPDATE without one, up to a line that begins with
    // ELSE or END. The match is lazy, so it stops at the first of these.
    static const std::regex update(R"(UPDATE dbo\.(\w+) SET ([\s\S]*?)(?:\bWHERE\b|\n\t*(?:ELSE|END)\b))");
    // Takes a name only at the start of the list or after a comma, and only if " =" follows. In
    // "a_name = 1, a_colour = 2" this gives a_name and a_colour, while arguments after a comma
    // inside a function call are passed over.
    static const std::regex assignment(R"((?:^|,)\s*\[?(\w+)\]? =)");
    // Accepts a select list made only of names, commas, blanks and brackets, on one line. Lists
    // with functions, variables, a star or table prefixes do not match and are skipped as a whole,
    // because their columns could not be told apart this simply.
    static const std::regex plainSelect(R"(SELECT (?:TOP ?\(\d+\) )?([\w ,\[\]]+) FROM dbo\.(tbl_\w+))");
    static const std::regex name(R"(\[?(\w+)\]?)");
    // What the batches need: for each table, the columns named by their statements.
    std::map<std::string, std::set<std::string>> used;
    for (const auto& batch : batches)
    {
        // Indexing the map without using the result is deliberate: it creates an entry with no
        // columns. A table that occurs only in a DELETE or a join is thus still checked for its
        // creation.
        for (std::sregex_iterator it(batch.begin(), batch.end(), table), end; it != end; ++it)
            used[(*it)[1]];
        for (std::sregex_iterator it(batch.begin(), batch.end(), insert), end; it != end; ++it)
        {
            // The list is copied into a named string because the inner iterator points into it for
            // the whole loop.
            const std::string list = (*it)[2];
            for (std::sregex_iterator c(list.begin(), list.end(), name); c != end; ++c)
                used[(*it)[1]].insert((*c)[1]);
        }
        for (std::sregex_iterator it(batch.begin(), batch.end(), update), end; it != end; ++it)
        {
            const std::string list = (*it)[2];
            for (std::sregex_iterator c(list.begin(), list.end(), assignment); c != end; ++c)
                used[(*it)[1]].insert((*c)[1]);
        }
        // Here the groups stand the other way round: the column list is the first and the table
        // the second, as in the SELECT statement itself.
        for (std::sregex_iterator it(batch.begin(), batch.end(), plainSelect), end; it != end; ++it)
        {
            const std::string list = (*it)[1];
            for (std::sregex_iterator c(list.begin(), list.end(), name); c != end; ++c)
                used[(*it)[2]].insert((*c)[1]);
        }
    }
    std::vector<std::string> faults;
    // Both the map and the sets inside it are sorted, so the faults come out by table and then by
    // column, whatever the order of the batches. The test with exact expectations relies on this.
    for (const auto& [tableName, tableColumns] : used)
    {
        // Asks with contains first, because at() would throw for a table that is never created,
        // and such a table has to become a fault with the count 0.
        const int count = creates.contains(tableName) ? creates.at(tableName) : 0;
        if (count != 1)
        {
            faults.push_back(tableName + ": created " + std::to_string(count) + " times");
            // With no creation, or several, a comparison of columns would only add follow-up
            // faults, so the count is the single message for that table.
            continue;
        }
        for (const auto& column : tableColumns)
            if (!columns[tableName].contains(column))
                faults.push_back(tableName + ": no column " + column);
    }
    return faults;
}

// Gives the checker one example of each fault it can report, together with names that are correct
// and must stay silent.
TEST(MissingTableCheckTest, FindsMissingTablesColumnsAndDoubleCreations)
{
    // tbl_a is created once and has one plain and one bracketed column, tbl_b is created twice,
    // and tbl_c is not created.
    const std::string tables =
        "CREATE TABLE dbo.tbl_a (\n\ta_id int NOT NULL,\n\t[a_name] nvarchar(10) NULL\n)\nGO\n"
        "CREATE TABLE dbo.tbl_b (\n\tb_id int\n)\nGO\nCREATE TABLE dbo.tbl_b (\n\tb_id int\n)\n";
    // Each statement form adds one unknown column: the INSERT a_size, the UPDATE a_colour and the
    // SELECT a_weight. The DELETE names tbl_c without any column, which exercises the entry made
    // by the mere mention.
    const std::vector<std::string> batches = {
        "CREATE PROCEDURE [dbo].[p]\nAS\nBEGIN\n\tINSERT INTO dbo.tbl_a (a_id, a_size) VALUES (1, 2)\n"
        "\tUPDATE dbo.tbl_a SET a_name = 1, a_colour = 2 WHERE a_id = 1\n\tSELECT a_id, a_weight FROM "
        "dbo.tbl_a\n"
        "\tSELECT b_id FROM dbo.tbl_b\n\tDELETE FROM dbo.tbl_c\nEND"};
    // The order is that of the sorted maps and not of the statements, so a_colour comes before
    // a_size although the INSERT stands first. a_id and a_name exist and do not appear.
    EXPECT_THAT(MissingTableFaults(tables, batches),
                ::testing::ElementsAre("tbl_a: no column a_colour", "tbl_a: no column a_size",
                                       "tbl_a: no column a_weight", "tbl_b: created 2 times",
                                       "tbl_c: created 0 times"));
}

// Ties the routines to the installer's table script: a table or column renamed on one side only
// shows up here and not first on a server, where a procedure can be created even though a table it
// names is missing.
TEST_F(ConfigurationRoutineScriptTest, InstallerCreatesEveryTableAndColumnTheRoutinesUse)
{
    // Holds only the configuration routines, so tables used by other procedures are not judged. A
    // routine that is not found adds an empty text, which names no table; its absence is reported
    // by the other tests.
    std::vector<std::string> batches;
    for (const auto& routine : ConfigurationRoutines())
        batches.push_back(BatchOf(routine.name));
    const std::string& tables =
        Brix::Database::Installer::GetTablesScript(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MSSQL);
    EXPECT_THAT(MissingTableFaults(tables, batches), IsEmpty());
}

// The built text is the parts of the order file joined as they are: nothing of
// the build (a time, a path) enters it, so every build of the same sources
// gives the same bytes and the set-up sees no change.
TEST(ConfigurationRoutineScriptStabilityTest, BuiltTextIsThePartsJoinedInOrder)
{
    // The folder comes from the build as a macro, so the test reads the source tree at run time
    // and needs it to be present on the machine that runs it.
    const std::string folder = std::string(BRIX_ROUTINES_SOURCE_DIR) + "/mssql/";
    std::ifstream order(folder + "order.txt");
    // Without the order file the loop would not run at all, so the test stops here with a clear
    // reason.
    ASSERT_TRUE(order.is_open());
    std::string joined;
    int parts = 0;
    // Each remaining line is a file name relative to the folder. Empty lines and lines that begin
    // with "#" are skipped, and the order of the lines is the order of the text.
    for (std::string line; std::getline(order, line);)
    {
        if (line.empty() || line.starts_with("#"))
            continue;
        // Opened in binary mode so that no line endings are translated on the way and the
        // comparison is made byte by byte.
        std::ifstream part(folder + line, std::ios::binary);
        ASSERT_TRUE(part.is_open()) << line;
        // The stream buffer iterator copies every byte, blanks and line breaks included. Nothing
        // is put between the parts, so a part has to bring its own final line break and GO if the
        // next one is to start cleanly.
        joined += std::string(std::istreambuf_iterator<char>(part), {});
        ++parts;
    }
    // A lower bound, not the exact number, so parts can be added freely while an order file that
    // has lost most of its lines is still noticed.
    EXPECT_GE(parts, 10);
    // Compares inside EXPECT_TRUE, so a difference is reported as a plain false and the two
    // complete scripts are not printed to the log.
    EXPECT_TRUE(joined == GetMsSqlRoutineScript());
}

}  // namespace
