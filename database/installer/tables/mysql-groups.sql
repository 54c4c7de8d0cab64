-- Computers, static and dynamic groups, group templates, locations, the
-- company set-up configuration and notification redirect links (MySQL
-- dialect). The unique keys keep two transactions that store the same new
-- object from creating two rows.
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
    template_name VARCHAR(1024) NULL,
    template_comment VARCHAR(1024) NULL,
    removed INT NOT NULL DEFAULT 0,
    template_definition BLOB NULL,
    template_time_filter BLOB NULL,
    computer_uuid_name_references BLOB NULL,
    UNIQUE KEY ux_dynamic_group_templates_uuid (template_uuid),
    KEY ix_dynamic_group_templates_name (template_name(255))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_locations (
    location_id CHAR(36) NOT NULL PRIMARY KEY,
    parent_location_id CHAR(36) NULL,
    static_group_uuid BINARY(16) NULL,
    location_name VARCHAR(1024) NULL,
    location_type INT NULL,
    is_linked INT NOT NULL DEFAULT 0,
    is_prepared INT NOT NULL DEFAULT 0,
    location_suffix VARCHAR(128) NULL,
    KEY ix_locations_static_group_uuid (static_group_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_company_setup_configuration (
    user_uuid BINARY(16) NOT NULL PRIMARY KEY,
    configuration_blob MEDIUMBLOB NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_automation_notification_redirect_links (
    object_key BINARY(16) NOT NULL PRIMARY KEY,
    created_at DATETIME NULL,
    notification_object_data MEDIUMBLOB NULL,
    static_object_uuid BINARY(16) NULL,
    KEY ix_notification_redirect_links_static_object (static_object_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The change histories of static objects (among them the configuration changes of dynamic group templates),
-- one serialized record per object, with the removal time (seconds since 1970, UTC) once it is removed.
CREATE TABLE IF NOT EXISTS tbl_audit_event_details (
    object_uuid BINARY(16) NOT NULL PRIMARY KEY,
    event_details LONGBLOB NOT NULL,
    removal_time BIGINT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
