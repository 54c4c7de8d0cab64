-- usp_locations_store: inserts the location, or overwrites every column of the stored one
DELIMITER //
CREATE PROCEDURE `usp_locations_store`(IN _location_id CHAR(36) CHARACTER SET utf8mb4,
    IN _parent_location_id CHAR(36) CHARACTER SET utf8mb4,
    IN _static_group_uuid BINARY(16), IN _location_name VARCHAR(1024) CHARACTER SET utf8mb4, IN _location_type INT,
    IN _is_linked INT, IN _is_prepared INT, IN _location_suffix VARCHAR(128) CHARACTER SET utf8mb4)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_locations WHERE location_id = _location_id) THEN
        UPDATE tbl_locations SET location_id = _location_id, parent_location_id = _parent_location_id,
            static_group_uuid = _static_group_uuid, location_name = _location_name,
            location_type = _location_type, is_linked = _is_linked, is_prepared = _is_prepared,
            location_suffix = _location_suffix
            WHERE location_id = _location_id;
    ELSE
        INSERT INTO tbl_locations (location_id, parent_location_id, static_group_uuid, location_name,
            location_type, is_linked, is_prepared, location_suffix)
            VALUES (_location_id, _parent_location_id, _static_group_uuid, _location_name,
            _location_type, _is_linked, _is_prepared, _location_suffix);
    END IF;
END//
DELIMITER ;
-- usp_locations_load
DELIMITER //
CREATE PROCEDURE `usp_locations_load`(IN _location_id CHAR(36) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT location_id, parent_location_id, static_group_uuid, location_name, location_type, is_linked,
        is_prepared, location_suffix
        FROM tbl_locations WHERE location_id = _location_id;
END//
DELIMITER ;
-- usp_locations_get_by_static_group_uuid
DELIMITER //
CREATE PROCEDURE `usp_locations_get_by_static_group_uuid`(IN _static_group_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT location_id, parent_location_id, static_group_uuid, location_name, location_type, is_linked,
        is_prepared, location_suffix
        FROM tbl_locations WHERE static_group_uuid = _static_group_uuid;
END//
DELIMITER ;
-- usp_locations_load_all
DELIMITER //
CREATE PROCEDURE `usp_locations_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT location_id, parent_location_id, static_group_uuid, location_name, location_type, is_linked,
        is_prepared, location_suffix
        FROM tbl_locations;
END//
DELIMITER ;
-- usp_locations_remove: deletes the location alone; its children stay
DELIMITER //
CREATE PROCEDURE `usp_locations_remove`(IN _location_id CHAR(36) CHARACTER SET utf8mb4)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_locations WHERE location_id = _location_id;
END//
DELIMITER ;
-- usp_company_setup_configuration_store
DELIMITER //
CREATE PROCEDURE `usp_company_setup_configuration_store`(IN _user_uuid BINARY(16),
    IN _configuration_blob MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_company_setup_configuration WHERE user_uuid = _user_uuid) THEN
        UPDATE tbl_company_setup_configuration SET user_uuid = _user_uuid, configuration_blob = _configuration_blob
            WHERE user_uuid = _user_uuid;
    ELSE
        INSERT INTO tbl_company_setup_configuration (user_uuid, configuration_blob)
            VALUES (_user_uuid, _configuration_blob);
    END IF;
END//
DELIMITER ;
-- usp_company_setup_configuration_load
DELIMITER //
CREATE PROCEDURE `usp_company_setup_configuration_load`(IN _user_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT configuration_blob FROM tbl_company_setup_configuration WHERE user_uuid = _user_uuid;
END//
DELIMITER ;
-- usp_automation_notification_redirect_links_get
DELIMITER //
CREATE PROCEDURE `usp_automation_notification_redirect_links_get`(IN _object_key BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT object_key, created_at, static_object_uuid, notification_object_data
        FROM tbl_automation_notification_redirect_links WHERE object_key = _object_key;
END//
DELIMITER ;
-- usp_automation_notification_redirect_links_get_by_static_object
DELIMITER //
CREATE PROCEDURE `usp_automation_notification_redirect_links_get_by_static_object`(IN _static_object_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT object_key FROM tbl_automation_notification_redirect_links
        WHERE static_object_uuid = _static_object_uuid;
END//
DELIMITER ;
-- usp_automation_notification_redirect_links_store: a stored link may move to another object
DELIMITER //
CREATE PROCEDURE `usp_automation_notification_redirect_links_store`(IN _object_key BINARY(16),
    IN _created_at DATETIME, IN _notification_object_data MEDIUMBLOB, IN _static_object_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_automation_notification_redirect_links WHERE object_key = _object_key) THEN
        UPDATE tbl_automation_notification_redirect_links SET created_at = _created_at,
            notification_object_data = _notification_object_data, static_object_uuid = _static_object_uuid
            WHERE object_key = _object_key;
    ELSE
        INSERT INTO tbl_automation_notification_redirect_links (object_key, created_at,
            notification_object_data, static_object_uuid)
            VALUES (_object_key, _created_at, _notification_object_data, _static_object_uuid);
    END IF;
END//
DELIMITER ;
-- usp_automation_notification_redirect_links_remove
DELIMITER //
CREATE PROCEDURE `usp_automation_notification_redirect_links_remove`(IN _object_key BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_notification_redirect_links WHERE object_key = _object_key;
END//
DELIMITER ;
-- usp_servers_get_by_uuid
DELIMITER //
CREATE PROCEDURE `usp_servers_get_by_uuid`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT server_id, server_uuid, server_identificator, server_comment, server_mask
        FROM tbl_servers WHERE server_uuid = _uuid;
END//
DELIMITER ;
