-- usp_authentication_device_store: inserts the device or overwrites all its columns but the ids
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_store`(IN _device_uuid BINARY(16), IN _hardware_uuid BINARY(16),
    IN _created_at DATETIME, IN _is_master INT, IN _last_login DATETIME, IN _is_hardware_malformed INT,
    IN _master_settings MEDIUMBLOB, IN _master_device_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_authentication_device WHERE device_uuid = _device_uuid) THEN
        UPDATE tbl_authentication_device SET hardware_uuid = _hardware_uuid, is_master = _is_master,
            created_at = _created_at, master_settings = _master_settings,
            is_hardware_malformed = _is_hardware_malformed, last_login = _last_login,
            master_device_uuid = _master_device_uuid
            WHERE device_uuid = _device_uuid;
    ELSE
        INSERT INTO tbl_authentication_device (device_uuid, hardware_uuid, created_at, is_master, last_login,
            is_hardware_malformed, master_settings, master_device_uuid)
            VALUES (_device_uuid, _hardware_uuid, _created_at, _is_master, _last_login, _is_hardware_malformed,
            _master_settings, _master_device_uuid);
    END IF;
END//
DELIMITER ;
-- usp_authentication_device_update: overwrites an existing device; inserts nothing
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_update`(IN _device_uuid BINARY(16), IN _hardware_uuid BINARY(16),
    IN _created_at DATETIME, IN _is_master INT, IN _last_login DATETIME, IN _is_hardware_malformed INT,
    IN _master_settings MEDIUMBLOB, IN _master_device_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_authentication_device SET hardware_uuid = _hardware_uuid, is_master = _is_master,
        created_at = _created_at, master_settings = _master_settings,
        is_hardware_malformed = _is_hardware_malformed, last_login = _last_login,
        master_device_uuid = _master_device_uuid
        WHERE device_uuid = _device_uuid;
END//
DELIMITER ;
-- usp_authentication_device_load: one device, read with the lock of the load type
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_load`(IN _device_uuid BINARY(16), IN _load_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF _load_type = 0 THEN
        SELECT device_id, device_uuid, hardware_uuid, created_at, is_master, last_login, is_hardware_malformed,
            master_device_uuid, master_settings
            FROM tbl_authentication_device WHERE device_uuid = _device_uuid;
    ELSEIF _load_type = 1 THEN
        SELECT device_id, device_uuid, hardware_uuid, created_at, is_master, last_login, is_hardware_malformed,
            master_device_uuid, master_settings
            FROM tbl_authentication_device WHERE device_uuid = _device_uuid LOCK IN SHARE MODE;
    ELSEIF _load_type = 2 THEN
        SELECT device_id, device_uuid, hardware_uuid, created_at, is_master, last_login, is_hardware_malformed,
            master_device_uuid, master_settings
            FROM tbl_authentication_device WHERE device_uuid = _device_uuid FOR UPDATE;
    END IF;
END//
DELIMITER ;
-- usp_authentication_load_all_device_uuids: the uuid of every device
DELIMITER //
CREATE PROCEDURE `usp_authentication_load_all_device_uuids`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT device_uuid FROM tbl_authentication_device;
END//
DELIMITER ;
-- usp_authentication_device_remove: deletes a device
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_remove`(IN _device_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_device WHERE device_uuid = _device_uuid;
END//
DELIMITER ;
-- usp_authentication_device_get_by_hardware: the devices of a hardware record, latest login first, never-logged-in last
DELIMITER //
CREATE PROCEDURE `usp_authentication_device_get_by_hardware`(IN _hardware_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT device_id, device_uuid, hardware_uuid, created_at, is_master, last_login, is_hardware_malformed,
        master_device_uuid, master_settings
        FROM tbl_authentication_device WHERE hardware_uuid = _hardware_uuid
        ORDER BY last_login DESC;
END//
DELIMITER ;
-- usp_authentication_collision_token_store: sets the collision token of a device
DELIMITER //
CREATE PROCEDURE `usp_authentication_collision_token_store`(IN _device_uuid BINARY(16), IN _collision_token BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_authentication_collision_token WHERE device_uuid = _device_uuid) THEN
        UPDATE tbl_authentication_collision_token SET collision_token = _collision_token
            WHERE device_uuid = _device_uuid;
    ELSE
        INSERT INTO tbl_authentication_collision_token (device_uuid, collision_token)
            VALUES (_device_uuid, _collision_token);
    END IF;
END//
DELIMITER ;
-- usp_authentication_collision_token_get_by_device_uuid: the collision token of a device
DELIMITER //
CREATE PROCEDURE `usp_authentication_collision_token_get_by_device_uuid`(IN _device_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT collision_token FROM tbl_authentication_collision_token WHERE device_uuid = _device_uuid;
END//
DELIMITER ;
-- usp_authentication_collision_token_remove_by_device_uuid: deletes the collision token of a device
DELIMITER //
CREATE PROCEDURE `usp_authentication_collision_token_remove_by_device_uuid`(IN _device_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_collision_token WHERE device_uuid = _device_uuid;
END//
DELIMITER ;
