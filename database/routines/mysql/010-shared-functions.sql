-- ufn_uuid_str_to_binary: the uuid text as 16 bytes in text order
DELIMITER //
CREATE FUNCTION `ufn_uuid_str_to_binary`(_uuid CHAR(36) CHARACTER SET utf8mb4) RETURNS binary(16)
    DETERMINISTIC
    NO SQL
    SQL SECURITY INVOKER
BEGIN
    RETURN UNHEX(REPLACE(_uuid, '-', ''));
END//
DELIMITER ;
-- ufn_uuid_str_to_id: the integer object id of a static object uuid, or NULL
DELIMITER //
CREATE FUNCTION `ufn_uuid_str_to_id`(_uuid CHAR(36) CHARACTER SET utf8mb4) RETURNS int
    DETERMINISTIC
    NO SQL
    SQL SECURITY INVOKER
BEGIN
    DECLARE _id INT DEFAULT NULL;
    SELECT object_id INTO _id FROM tbl_static_object_ids WHERE object_uuid = ufn_uuid_str_to_binary(_uuid) LIMIT 1;
    RETURN _id;
END//
DELIMITER ;
-- usp_drop_index_if_exists: drops an index of the current database when it exists
DELIMITER //
CREATE PROCEDURE `usp_drop_index_if_exists`(IN tableName varchar(255) CHARACTER SET utf8mb4, IN indexName varchar(255) CHARACTER SET utf8mb4)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM INFORMATION_SCHEMA.STATISTICS
               WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = tableName AND INDEX_NAME = indexName) THEN
        SET @s = CONCAT('DROP INDEX `', REPLACE(indexName, '`', '``'), '` ON `', REPLACE(tableName, '`', '``'), '`');
        PREPARE dropStatement FROM @s;
        EXECUTE dropStatement;
        DEALLOCATE PREPARE dropStatement;
    END IF;
END//
DELIMITER ;
-- usp_create_table_all_group_ids: recreates the temporary table tbl_all_group_ids
DELIMITER //
CREATE PROCEDURE `usp_create_table_all_group_ids`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DROP TEMPORARY TABLE IF EXISTS tbl_all_group_ids;
    CREATE TEMPORARY TABLE IF NOT EXISTS tbl_all_group_ids (
        id int NOT NULL PRIMARY KEY,
        access_read int,
        access_write int,
        group_type int,
        user_has_access int DEFAULT 1
    );
END//
DELIMITER ;
-- usp_create_table_computers_aggr_ids: recreates the temporary table tbl_computers_aggr_ids
DELIMITER //
CREATE PROCEDURE `usp_create_table_computers_aggr_ids`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DROP TEMPORARY TABLE IF EXISTS tbl_computers_aggr_ids;
    CREATE TEMPORARY TABLE IF NOT EXISTS tbl_computers_aggr_ids (
        cnt int
    );
END//
DELIMITER ;
