-- Computers, groups, client and server automation, policies, certificates,
-- console users and access rights (MySQL dialect).
CREATE TABLE IF NOT EXISTS tbl_computers (
    computer_id INT NOT NULL PRIMARY KEY,
    computer_uuid BINARY(16) NOT NULL,
    parent_id INT NULL,
    parent_uuid BINARY(16) NULL,
    computer_name VARCHAR(1024) NULL,
    computer_comment VARCHAR(1024) NULL,
    muted INT NOT NULL DEFAULT 0,
    removed INT NOT NULL DEFAULT 0,
    computer_type INT NULL,
    UNIQUE KEY ux_computers_uuid (computer_uuid),
    KEY ix_computers_name (computer_name(255))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_static_groups (
    group_id INT NOT NULL PRIMARY KEY,
    group_uuid BINARY(16) NOT NULL,
    parent_id INT NULL,
    parent_uuid BINARY(16) NULL,
    group_name VARCHAR(1024) NULL,
    group_comment VARCHAR(1024) NULL,
    removed INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_static_groups_uuid (group_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_dynamic_groups (
    group_id INT NOT NULL PRIMARY KEY,
    group_uuid BINARY(16) NOT NULL,
    parent_id INT NULL,
    parent_uuid BINARY(16) NULL,
    group_order INT NOT NULL DEFAULT 0,
    group_name VARCHAR(1024) NULL,
    group_comment VARCHAR(1024) NULL,
    template_id INT NULL,
    template_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_dynamic_groups_uuid (group_uuid),
    KEY ix_dynamic_groups_template (template_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_dynamic_group_templates (
    template_id INT NOT NULL PRIMARY KEY,
    template_uuid BINARY(16) NOT NULL,
    removed INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_dynamic_group_templates_uuid (template_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_client_tasks (
    task_id INT NOT NULL PRIMARY KEY,
    task_uuid BINARY(16) NOT NULL,
    task_type INT NULL,
    task_name VARCHAR(1024) NULL,
    task_description VARCHAR(1024) NULL,
    task_origin INT NULL,
    removed INT NOT NULL DEFAULT 0,
    task_configuration_hash CHAR(40) NULL,
    task_configuration MEDIUMBLOB NULL,
    task_is_valid INT NOT NULL DEFAULT 1,
    task_invalid_reason BIGINT NOT NULL DEFAULT -1,
    UNIQUE KEY ux_automation_client_tasks_uuid (task_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_client_trigger_groups (
    trigger_group_id INT NOT NULL PRIMARY KEY,
    trigger_group_uuid BINARY(16) NOT NULL,
    trigger_group_description VARCHAR(1024) NULL,
    trigger_group_type INT NULL,
    task_id INT NULL,
    task_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    has_expiration INT NOT NULL DEFAULT 0,
    expiration_is_utc INT NOT NULL DEFAULT 1,
    expiration DATETIME NULL,
    expiration_max_utc DATETIME NULL,
    trigger_group_configuration MEDIUMBLOB NULL,
    unprocessed_targets MEDIUMBLOB NULL,
    target_computers_count INT NOT NULL DEFAULT 0,
    target_static_groups_count INT NOT NULL DEFAULT 0,
    target_dynamic_groups_count INT NOT NULL DEFAULT 0,
    target_set_counter BIGINT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_automation_client_trigger_groups_uuid (trigger_group_uuid),
    KEY ix_automation_client_trigger_groups_task (task_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_client_trigger_group_plan_targets (
    trigger_group_uuid BINARY(16) NOT NULL,
    target_uuid BINARY(16) NOT NULL,
    PRIMARY KEY (trigger_group_uuid, target_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_client_task_plans (
    sourceuuid_id INT NOT NULL,
    task_id INT NOT NULL,
    trigger_id INT NOT NULL,
    is_trigger_alive INT NOT NULL,
    UNIQUE KEY ux_client_task_plans (sourceuuid_id, trigger_id),
    KEY ix_client_task_plans_task (task_id),
    KEY ix_client_task_plans_trigger (trigger_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_client_task_aggr (
    sourceuuid_id INT NOT NULL,
    task_id INT NOT NULL,
    is_running INT NOT NULL DEFAULT 0,
    is_successfully_finished INT NOT NULL DEFAULT 0,
    is_finished_with_error INT NOT NULL DEFAULT 0,
    is_planned INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_client_task_aggr (sourceuuid_id, task_id),
    KEY ix_client_task_aggr_task (task_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_etl_event_csn (
    plan_name VARCHAR(256) NOT NULL,
    table_name VARCHAR(256) NOT NULL,
    last_csn BIGINT NULL,
    PRIMARY KEY (plan_name, table_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_triggers (
    trigger_id INT NOT NULL PRIMARY KEY,
    trigger_uuid BINARY(16) NOT NULL,
    trigger_type INT NULL,
    trigger_name VARCHAR(1024) NULL,
    trigger_description VARCHAR(1024) NULL,
    trigger_configuration MEDIUMBLOB NULL,
    removed INT NOT NULL DEFAULT 0,
    is_enabled INT NOT NULL DEFAULT 1,
    trigger_is_valid INT NOT NULL DEFAULT 1,
    trigger_invalid_reason BIGINT NOT NULL DEFAULT -1,
    UNIQUE KEY ux_automation_server_triggers_uuid (trigger_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_triggers_internal (
    trigger_uuid BINARY(16) NOT NULL PRIMARY KEY,
    trigger_type INT NOT NULL,
    trigger_name VARCHAR(1024) NOT NULL,
    trigger_description VARCHAR(1024) NOT NULL,
    trigger_is_valid INT NOT NULL DEFAULT 1,
    trigger_invalid_reason BIGINT NOT NULL DEFAULT -1
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_tasks (
    task_id INT NOT NULL PRIMARY KEY,
    task_uuid BINARY(16) NOT NULL,
    task_type INT NULL,
    task_name VARCHAR(1024) NULL,
    task_description VARCHAR(1024) NULL,
    user_id INT NULL,
    user_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    task_is_valid INT NOT NULL DEFAULT 1,
    task_invalid_reason BIGINT NOT NULL DEFAULT -1,
    UNIQUE KEY ux_automation_server_tasks_uuid (task_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_task_trigger_relations (
    task_id INT NOT NULL,
    trigger_id INT NOT NULL,
    PRIMARY KEY (task_id, trigger_id),
    KEY ix_automation_server_task_trigger_relations_trigger (trigger_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_objects_acl (
    object_id INT NOT NULL,
    object_type INT NOT NULL,
    user_uuid BINARY(16) NOT NULL,
    group_uuid BINARY(16) NULL,
    read_access INT NOT NULL DEFAULT 0,
    use_access INT NOT NULL DEFAULT 0,
    write_access INT NOT NULL DEFAULT 0,
    PRIMARY KEY (object_id, user_uuid),
    KEY ix_objects_acl_user (user_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_security_users (
    user_id INT NOT NULL PRIMARY KEY,
    user_uuid BINARY(16) NOT NULL,
    user_login VARCHAR(1024) NULL,
    user_full_name VARCHAR(1024) NULL,
    native INT NOT NULL DEFAULT 1,
    removed INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_security_users_uuid (user_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_policies (
    policy_id INT NOT NULL PRIMARY KEY,
    policy_uuid BINARY(16) NOT NULL,
    policy_name VARCHAR(1024) NULL,
    policy_description VARCHAR(1024) NULL,
    policy_product VARCHAR(255) NULL,
    removed INT NOT NULL DEFAULT 0,
    is_locked INT NOT NULL DEFAULT 0,
    envelope_for INT NOT NULL DEFAULT 0,
    target_hash BINARY(32) NULL,
    UNIQUE KEY ux_policies_uuid (policy_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_policies_relations (
    relation_id INT NOT NULL PRIMARY KEY,
    relation_uuid BINARY(16) NOT NULL,
    relation_type INT NULL,
    parent_id INT NULL,
    parent_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_policies_relations_uuid (relation_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_policies_associations (
    relation_id INT NOT NULL,
    policy_id INT NOT NULL,
    policy_uuid BINARY(16) NULL,
    priority INT NOT NULL DEFAULT 0,
    assignment_uuid BINARY(16) NULL,
    PRIMARY KEY (relation_id, policy_id),
    KEY ix_policies_associations_policy (policy_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_exclusions (
    exclusion_id INT NOT NULL PRIMARY KEY,
    exclusion_uuid BINARY(16) NOT NULL,
    criteria MEDIUMBLOB NULL,
    description VARCHAR(1024) NULL,
    policy_id INT NULL,
    policy_uuid BINARY(16) NULL,
    UNIQUE KEY ux_exclusions_uuid (exclusion_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_certification_authorities (
    authority_id INT NOT NULL PRIMARY KEY,
    authority_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_certificates (
    certificate_id INT NOT NULL PRIMARY KEY,
    certificate_uuid BINARY(16) NULL,
    certificate_issuer_id INT NULL,
    certificate_serial_number VARCHAR(255) NULL,
    removed INT NOT NULL DEFAULT 0,
    KEY ix_certificates_serial_number (certificate_serial_number)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
