-- Client and server tasks and triggers of the automation, with their
-- references, relations, metadata and run-time state (MySQL dialect). The
-- unique keys keep two transactions that store the same new object from
-- creating two rows.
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
CREATE TABLE IF NOT EXISTS tbl_automation_client_task_repository_references (
    task_id INT NOT NULL,
    task_uuid BINARY(16) NOT NULL,
    reference_type INT NULL,
    package_id VARCHAR(255) NULL,
    package_version VARCHAR(125) NULL,
    package_os VARCHAR(255) NULL,
    package_language VARCHAR(255) NULL,
    KEY ix_client_task_repository_references_task_id (task_id),
    KEY ix_client_task_repository_references_task_uuid (task_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_client_task_so_references (
    task_id INT NOT NULL,
    task_uuid BINARY(16) NOT NULL,
    so_uuid BINARY(16) NOT NULL,
    KEY ix_client_task_so_references_task_uuid (task_uuid),
    KEY ix_client_task_so_references_so_uuid (so_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_client_trigger_groups (
    trigger_group_id INT NOT NULL,
    trigger_group_uuid BINARY(16) NOT NULL PRIMARY KEY,
    trigger_group_description VARCHAR(1024) NULL,
    trigger_group_type INT NULL,
    task_id INT NULL,
    task_uuid BINARY(16) NOT NULL,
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
    KEY ix_automation_client_trigger_groups_id (trigger_group_id),
    KEY ix_automation_client_trigger_groups_task (task_id),
    KEY ix_automation_client_trigger_groups_task_uuid (task_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_client_triggers (
    trigger_id INT NOT NULL,
    trigger_uuid BINARY(16) NOT NULL PRIMARY KEY,
    trigger_group_id INT NULL,
    trigger_group_uuid BINARY(16) NULL,
    so_type INT NULL,
    trigger_type INT NULL,
    task_id INT NULL,
    task_uuid BINARY(16) NULL,
    target_id INT NULL,
    target_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    KEY ix_automation_client_triggers_group (trigger_group_id),
    KEY ix_automation_client_triggers_target (target_uuid),
    KEY ix_automation_client_triggers_task (task_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_client_trigger_group_plan_targets (
    trigger_group_uuid BINARY(16) NOT NULL PRIMARY KEY,
    trigger_group_targets MEDIUMBLOB NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_tasks (
    task_id INT NOT NULL,
    task_uuid BINARY(16) NOT NULL PRIMARY KEY,
    task_type INT NULL,
    task_name VARCHAR(1024) NULL,
    task_description VARCHAR(1024) NULL,
    user_id INT NULL,
    user_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    task_configuration MEDIUMBLOB NULL,
    task_is_valid INT NOT NULL DEFAULT 1,
    task_invalid_reason BIGINT NOT NULL DEFAULT -1,
    KEY ix_automation_server_tasks_id (task_id),
    KEY ix_automation_server_tasks_user (user_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_task_metadata (
    task_id INT NULL,
    task_uuid BINARY(16) NOT NULL PRIMARY KEY,
    report_names VARCHAR(1024) NULL,
    mail_recipients VARCHAR(1024) NULL,
    file_system_path VARCHAR(255) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_task_trigger_relations (
    task_id INT NOT NULL,
    task_uuid BINARY(16) NOT NULL,
    trigger_id INT NOT NULL,
    trigger_uuid BINARY(16) NOT NULL,
    UNIQUE KEY ux_server_task_trigger_relations (task_uuid, trigger_uuid, task_id, trigger_id),
    KEY ix_server_task_trigger_relations_task_id (task_id),
    KEY ix_server_task_trigger_relations_trigger_id (trigger_id),
    KEY ix_server_task_trigger_relations_trigger_uuid (trigger_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_task_so_references (
    task_id INT NOT NULL,
    task_uuid BINARY(16) NOT NULL,
    so_uuid BINARY(16) NOT NULL,
    UNIQUE KEY ux_server_task_so_references (task_uuid, so_uuid, task_id),
    KEY ix_server_task_so_references_so_uuid (so_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_task_repository_references (
    task_id INT NOT NULL,
    task_uuid BINARY(16) NOT NULL,
    reference_type INT NULL,
    package_id VARCHAR(255) NULL,
    package_version VARCHAR(125) NULL,
    package_os VARCHAR(255) NULL,
    package_language VARCHAR(255) NULL,
    KEY ix_server_task_repository_references_task_id (task_id),
    KEY ix_server_task_repository_references_task_uuid (task_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_triggers (
    trigger_id INT NOT NULL,
    trigger_uuid BINARY(16) NOT NULL PRIMARY KEY,
    trigger_type INT NULL,
    trigger_name VARCHAR(1024) NULL,
    trigger_description VARCHAR(1024) NULL,
    removed INT NOT NULL DEFAULT 0,
    trigger_configuration MEDIUMBLOB NULL,
    is_enabled INT NOT NULL DEFAULT 1,
    trigger_is_valid INT NOT NULL DEFAULT 1,
    trigger_invalid_reason BIGINT NOT NULL DEFAULT -1,
    KEY ix_automation_server_triggers_id (trigger_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_trigger_states (
    trigger_uuid BINARY(16) NOT NULL PRIMARY KEY,
    trigger_enabled INT NULL,
    trigger_state MEDIUMBLOB NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_trigger_states_cardinalities (
    sample_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    trigger_uuid BINARY(16) NOT NULL,
    group_uuid BINARY(16) NOT NULL,
    occurred BIGINT NOT NULL,
    group_cardinality INT NULL,
    UNIQUE KEY ux_server_trigger_cardinalities (trigger_uuid, group_uuid, occurred)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_trigger_metadata (
    trigger_id INT NULL,
    trigger_uuid BINARY(16) NOT NULL PRIMARY KEY,
    description VARCHAR(512) NULL,
    time_specification VARCHAR(255) NULL,
    trigger_metadata_configuration VARCHAR(4000) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_trigger_so_references (
    trigger_id INT NOT NULL,
    trigger_uuid BINARY(16) NOT NULL,
    so_uuid BINARY(16) NOT NULL,
    UNIQUE KEY ux_server_trigger_so_references (trigger_uuid, so_uuid, trigger_id),
    KEY ix_server_trigger_so_references_so_uuid (so_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_trigger_repository_references (
    trigger_id INT NOT NULL,
    trigger_uuid BINARY(16) NOT NULL,
    reference_type INT NULL,
    package_id VARCHAR(255) NULL,
    package_version VARCHAR(125) NULL,
    package_os VARCHAR(255) NULL,
    package_language VARCHAR(255) NULL,
    KEY ix_server_trigger_repository_references_trigger_id (trigger_id),
    KEY ix_server_trigger_repository_references_trigger_uuid (trigger_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
