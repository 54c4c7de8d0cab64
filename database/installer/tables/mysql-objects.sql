-- Client task plans and their aggregates, the ETL event change numbers,
-- internal server triggers, object access lists and the tombstones of removed objects (MySQL dialect).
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
    progress BIGINT NULL,
    occurred DATETIME NULL,
    sequence_no BIGINT NULL,
    UNIQUE KEY ux_client_task_aggr (sourceuuid_id, task_id),
    KEY ix_client_task_aggr_task (task_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_etl_event_csn (
    plan_name VARCHAR(256) NOT NULL,
    table_name VARCHAR(256) NOT NULL,
    last_csn BIGINT NULL,
    PRIMARY KEY (plan_name, table_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_server_triggers_internal (
    trigger_uuid BINARY(16) NOT NULL PRIMARY KEY,
    trigger_type INT NOT NULL,
    trigger_name VARCHAR(1024) NOT NULL,
    trigger_description VARCHAR(1024) NOT NULL,
    trigger_is_valid INT NOT NULL DEFAULT 1,
    trigger_invalid_reason BIGINT NOT NULL DEFAULT -1
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_objects_acl (
    object_id INT NOT NULL,
    object_uuid BINARY(16) NULL,
    object_type INT NOT NULL,
    group_id INT NULL,
    group_uuid BINARY(16) NULL,
    hierarchy_start INT NOT NULL DEFAULT -1,
    hierarchy_end INT NOT NULL DEFAULT -1,
    user_uuid BINARY(16) NOT NULL,
    read_access INT NOT NULL DEFAULT 0,
    use_access INT NOT NULL DEFAULT 0,
    write_access INT NOT NULL DEFAULT 0,
    PRIMARY KEY (object_id, user_uuid),
    KEY ix_objects_acl_user_object (user_uuid, object_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_removed_objects (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    sourceuuid_id INT NOT NULL,
    object_type INT NOT NULL,
    processed INT NOT NULL DEFAULT 0,
    KEY ix_removed_objects_object (sourceuuid_id, object_type, processed)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
