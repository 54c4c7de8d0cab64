-- Policies and exclusions, certificates, console users with their groups,
-- competences and rights, dashboards and report templates (MySQL dialect).
-- The unique keys keep two transactions that store the same new object from
-- creating two rows.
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
    policy_data LONGBLOB NULL,
    UNIQUE KEY ux_policies_uuid (policy_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_policies_relations (
    relation_id INT NOT NULL PRIMARY KEY,
    relation_uuid BINARY(16) NOT NULL,
    relation_type INT NULL,
    parent_id INT NULL,
    parent_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_policies_relations_uuid (relation_uuid),
    KEY ix_policies_relations_parent_uuid (parent_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_policies_associations (
    relation_id INT NOT NULL,
    relation_uuid BINARY(16) NULL,
    policy_id INT NOT NULL,
    policy_uuid BINARY(16) NULL,
    priority INT NOT NULL DEFAULT 0,
    assignment_uuid BINARY(16) NULL,
    KEY ix_policies_associations_relation (relation_id),
    KEY ix_policies_associations_policy (policy_id),
    KEY ix_policies_associations_policy_uuid (policy_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_exclusions (
    exclusion_id INT NOT NULL PRIMARY KEY,
    exclusion_uuid BINARY(16) NOT NULL,
    criteria VARCHAR(1024) NULL,
    description VARCHAR(1024) NULL,
    policy_uuid BINARY(16) NULL,
    policy_id INT NULL,
    user_uuid BINARY(16) NULL,
    exclusion_data BLOB NULL,
    UNIQUE KEY ux_exclusions_uuid (exclusion_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_certification_authorities (
    authority_id INT NOT NULL PRIMARY KEY,
    authority_uuid BINARY(16) NOT NULL,
    authority_subject VARCHAR(1024) NULL,
    authority_comment VARCHAR(1024) NULL,
    valid_from DATETIME NULL,
    valid_to DATETIME NULL,
    removed INT NOT NULL DEFAULT 0,
    pfx_blob BLOB NULL,
    der_blob BLOB NULL,
    UNIQUE KEY ux_certification_authorities_uuid (authority_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_certificates (
    certificate_id INT NOT NULL PRIMARY KEY,
    certificate_uuid BINARY(16) NOT NULL,
    certificate_comment VARCHAR(1024) NULL,
    certificate_subject VARCHAR(1024) NULL,
    certificate_issuer VARCHAR(1024) NULL,
    certificate_issuer_id INT NULL,
    certificate_issuer_uuid BINARY(16) NULL,
    certificate_serial_number VARCHAR(1024) NULL,
    certificate_product VARCHAR(1024) NULL,
    certificate_host VARCHAR(1024) NULL,
    valid_from DATETIME NULL,
    valid_to DATETIME NULL,
    removed INT NOT NULL DEFAULT 0,
    certificate_issuer_blob BLOB NULL,
    certificate_serial_number_blob BLOB NULL,
    certificate_pfx_blob BLOB NULL,
    UNIQUE KEY ux_certificates_uuid (certificate_uuid),
    KEY ix_certificates_serial_number (certificate_serial_number(255))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_certificate_revocation_list (
    revocation_id INT NOT NULL PRIMARY KEY,
    revocation_uuid BINARY(16) NOT NULL,
    revocation_comment VARCHAR(1024) NULL,
    certificate_subject VARCHAR(1024) NULL,
    certificate_issuer VARCHAR(1024) NULL,
    certificate_serial_number VARCHAR(1024) NULL,
    revocation_date DATETIME NULL,
    removed INT NOT NULL DEFAULT 0,
    certificate_issuer_blob BLOB NULL,
    certificate_serial_number_blob BLOB NULL,
    UNIQUE KEY ux_certificate_revocation_list_uuid (revocation_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_competences (
    competence_id INT NOT NULL PRIMARY KEY,
    competence_uuid BINARY(16) NOT NULL,
    competence_name VARCHAR(1024) NULL,
    competence_comment VARCHAR(1024) NULL,
    removed INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_competences_uuid (competence_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_competence_access_rights (
    competence_id INT NOT NULL,
    object_uuid BINARY(16) NOT NULL,
    read_access INT NOT NULL DEFAULT 0,
    use_access INT NOT NULL DEFAULT 0,
    write_access INT NOT NULL DEFAULT 0,
    KEY ix_competence_access_rights_competence (competence_id, object_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_competences_to_security_groups (
    relation_uuid BINARY(16) NOT NULL PRIMARY KEY,
    competence_id INT NULL,
    competence_uuid BINARY(16) NULL,
    group_id INT NULL,
    group_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    KEY ix_competences_to_security_groups_competence (competence_id),
    KEY ix_competences_to_security_groups_group (group_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_security_groups (
    group_id INT NOT NULL PRIMARY KEY,
    group_uuid BINARY(16) NOT NULL,
    group_name VARCHAR(1024) NULL,
    group_comment VARCHAR(1024) NULL,
    group_email VARCHAR(1024) NULL,
    group_phone VARCHAR(1024) NULL,
    group_sid VARCHAR(1024) NULL,
    native INT NOT NULL DEFAULT 1,
    auto_logout_time_in_minutes INT NULL,
    disabled INT NOT NULL DEFAULT 0,
    two_factor_auth_enabled INT NOT NULL DEFAULT 0,
    two_factor_auth_type INT NOT NULL DEFAULT 0,
    home_group_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    UNIQUE KEY ux_security_groups_uuid (group_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_security_groups_to_users (
    relation_uuid BINARY(16) NOT NULL PRIMARY KEY,
    group_id INT NULL,
    group_uuid BINARY(16) NULL,
    user_id INT NULL,
    user_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    KEY ix_security_groups_to_users_group (group_id),
    KEY ix_security_groups_to_users_user (user_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_security_users (
    user_id INT NOT NULL PRIMARY KEY,
    user_uuid BINARY(16) NOT NULL,
    user_login VARCHAR(1024) NULL,
    user_comment VARCHAR(1024) NULL,
    user_full_name VARCHAR(1024) NULL,
    user_email VARCHAR(1024) NULL,
    user_phone VARCHAR(1024) NULL,
    password_change_timestamp DATETIME NULL,
    native INT NOT NULL DEFAULT 1,
    auto_logout_time_in_minutes INT NULL,
    change_password_on_next_logon INT NOT NULL DEFAULT 0,
    password_expiration_interval_in_days INT NULL,
    disabled INT NOT NULL DEFAULT 0,
    two_factor_auth_enabled INT NOT NULL DEFAULT 0,
    two_factor_auth_type INT NOT NULL DEFAULT 0,
    two_factor_auth_is_locked INT NOT NULL DEFAULT 0,
    two_factor_auth_app_link VARCHAR(1024) NULL,
    home_group_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    user_password_hash BLOB NULL,
    user_password_salt BLOB NULL,
    user_state MEDIUMBLOB NULL,
    two_factor_auth_state BLOB NULL,
    UNIQUE KEY ux_security_users_uuid (user_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_managed_roles (
    location_id CHAR(36) NOT NULL,
    role_type INT NOT NULL,
    competence_uuid BINARY(16) NULL,
    PRIMARY KEY (location_id, role_type)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_managed_users (
    user_uuid BINARY(16) NOT NULL PRIMARY KEY,
    security_group_uuid BINARY(16) NULL,
    is_custom INT NOT NULL DEFAULT 0,
    is_synchronized INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_dashboards (
    dashboards_id INT NOT NULL PRIMARY KEY,
    dashboards_uuid BINARY(16) NOT NULL,
    user_uuid BINARY(16) NULL,
    removed INT NOT NULL DEFAULT 0,
    dashboards_data BLOB NULL,
    UNIQUE KEY ux_dashboards_uuid (dashboards_uuid),
    KEY ix_dashboards_user (user_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_dashboards_default (
    dashboards_data BLOB NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_report_template_categories (
    category_id INT NOT NULL,
    category_uuid BINARY(16) NOT NULL PRIMARY KEY,
    category_name VARCHAR(1024) NULL,
    category_comment VARCHAR(1024) NULL,
    removed INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_report_templates (
    template_id INT NOT NULL,
    template_uuid BINARY(16) NOT NULL PRIMARY KEY,
    category_uuid BINARY(16) NULL,
    template_name VARCHAR(1024) NULL,
    template_comment VARCHAR(1024) NULL,
    template_charttype INT NULL,
    removed INT NOT NULL DEFAULT 0,
    template_data BLOB NULL,
    KEY ix_report_templates_category (category_uuid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
