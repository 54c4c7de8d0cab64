-- usp_stored_installers_load: the stored installer of a uuid, removed or not
DELIMITER //
CREATE PROCEDURE `usp_stored_installers_load`(IN _stored_installer_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT installer_id, installer_uuid, installer_name, installer_description, installer_expiration_timestamp,
        installer_type, installer_agent_initial_group_id, installer_agent_certificate_description, removed,
        installer_data, installer_internal_metadata
        FROM tbl_stored_installers WHERE installer_uuid = _stored_installer_uuid;
END//
DELIMITER ;
-- usp_stored_installers_load_all_valid: every stored installer that is not removed, with its validity
DELIMITER //
CREATE PROCEDURE `usp_stored_installers_load_all_valid`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT installer_id, installer_uuid, installer_name, installer_description, installer_expiration_timestamp,
        installer_type, installer_agent_initial_group_id, installer_agent_certificate_description, removed,
        installer_isvalid, installer_invalid_reason, installer_data, installer_internal_metadata
        FROM tbl_stored_installers WHERE removed = 0;
END//
DELIMITER ;
-- usp_stored_installers_store: replaces the stored installer of the uuid; validity takes its defaults
DELIMITER //
CREATE PROCEDURE `usp_stored_installers_store`(IN _installer_id INT, IN _installer_uuid BINARY(16),
    IN _installer_name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _installer_description VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _installer_expiration_timestamp DATETIME, IN _installer_type BIGINT, IN _installer_agent_initial_group_id INT,
    IN _installer_agent_certificate_description VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _installer_endpoint_policy_id INT,
    IN _installer_endpoint_repository_app_name VARCHAR(256) CHARACTER SET utf8mb4,
    IN _installer_endpoint_repository_package_lang VARCHAR(256) CHARACTER SET utf8mb4,
    IN _removed INT, IN _installer_data MEDIUMBLOB, IN _installer_internal_metadata MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    REPLACE INTO tbl_stored_installers (installer_id, installer_uuid, installer_name, installer_description,
        installer_expiration_timestamp, installer_type, installer_agent_initial_group_id,
        installer_agent_certificate_description, installer_endpoint_policy_id, installer_endpoint_repository_app_name,
        installer_endpoint_repository_package_lang, removed, installer_data, installer_internal_metadata)
        VALUES (_installer_id, _installer_uuid, _installer_name, _installer_description,
        _installer_expiration_timestamp, _installer_type, _installer_agent_initial_group_id,
        _installer_agent_certificate_description, _installer_endpoint_policy_id,
        _installer_endpoint_repository_app_name, _installer_endpoint_repository_package_lang, _removed,
        _installer_data, _installer_internal_metadata);
END//
DELIMITER ;
-- usp_stored_installers_metadata_store: sets the expiration and internal metadata of a stored installer
DELIMITER //
CREATE PROCEDURE `usp_stored_installers_metadata_store`(IN _installer_uuid BINARY(16),
    IN _installer_expiration_timestamp DATETIME, IN _installer_internal_metadata MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_stored_installers SET installer_expiration_timestamp = _installer_expiration_timestamp,
        installer_internal_metadata = _installer_internal_metadata
        WHERE installer_uuid = _installer_uuid;
END//
DELIMITER ;
-- usp_stored_installers_set_invalid_by_reference: marks the installer invalid and drops its references to a removed object
DELIMITER //
CREATE PROCEDURE `usp_stored_installers_set_invalid_by_reference`(IN _installer_uuid BINARY(16),
    IN _invalidation_reason BIGINT, IN _referenced_object_id INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_stored_installers SET installer_isvalid = 0, installer_invalid_reason = _invalidation_reason
        WHERE installer_uuid = _installer_uuid;
    UPDATE tbl_stored_installers SET installer_agent_initial_group_id = NULL
        WHERE installer_uuid = _installer_uuid AND installer_agent_initial_group_id = _referenced_object_id;
    UPDATE tbl_stored_installers SET installer_endpoint_policy_id = NULL
        WHERE installer_uuid = _installer_uuid AND installer_endpoint_policy_id = _referenced_object_id;
END//
DELIMITER ;
-- usp_stored_installers_set_valid_by_reference: marks the installer valid again
DELIMITER //
CREATE PROCEDURE `usp_stored_installers_set_valid_by_reference`(IN _installer_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_stored_installers SET installer_isvalid = 1, installer_invalid_reason = -1
        WHERE installer_uuid = _installer_uuid;
END//
DELIMITER ;
