-- Staff directory and stored installers (MySQL dialect).
CREATE TABLE IF NOT EXISTS tbl_staff_user (
    staff_user_id INT NOT NULL,
    staff_user_uuid BINARY(16) NOT NULL PRIMARY KEY,
    parent_staff_group_id INT NULL,
    parent_staff_group_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    name VARCHAR(1024) NULL,
    description VARCHAR(1024) NULL,
    phone VARCHAR(1024) NULL,
    sid VARCHAR(1024) NULL,
    office_name_location VARCHAR(1024) NULL,
    mail VARCHAR(1024) NULL,
    job_title VARCHAR(1024) NULL,
    team_name VARCHAR(1024) NULL,
    data MEDIUMBLOB NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_staff_group (
    staff_group_id INT NOT NULL,
    staff_group_uuid BINARY(16) NOT NULL PRIMARY KEY,
    parent_staff_group_id INT NULL,
    parent_staff_group_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    name VARCHAR(1024) NULL,
    description VARCHAR(1024) NULL,
    sid VARCHAR(1024) NULL,
    data MEDIUMBLOB NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_staff_relations (
    relation_id INT NOT NULL,
    relation_uuid BINARY(16) NOT NULL PRIMARY KEY,
    removed INT NOT NULL DEFAULT 0,
    staff_user_uuid BINARY(16) NULL,
    staff_user_id INT NULL,
    computer_uuid BINARY(16) NULL,
    computer_id INT NULL,
    KEY ix_staff_relations_computer (computer_id),
    KEY ix_staff_relations_user (staff_user_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_stored_installers (
    installer_id INT NOT NULL,
    installer_uuid BINARY(16) NOT NULL PRIMARY KEY,
    installer_name VARCHAR(1024) NULL,
    installer_description VARCHAR(1024) NULL,
    installer_expiration_timestamp DATETIME NULL,
    installer_type BIGINT NULL,
    installer_agent_initial_group_id INT NULL,
    installer_agent_certificate_description VARCHAR(1024) NULL,
    installer_endpoint_policy_id INT NULL,
    installer_endpoint_repository_app_name VARCHAR(256) NULL,
    installer_endpoint_repository_package_lang VARCHAR(256) NULL,
    removed INT NOT NULL DEFAULT 0,
    installer_data MEDIUMBLOB NULL,
    installer_internal_metadata MEDIUMBLOB NULL,
    installer_isvalid INT NOT NULL DEFAULT 1,
    installer_invalid_reason BIGINT NOT NULL DEFAULT -1
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
