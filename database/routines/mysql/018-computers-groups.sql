-- usp_computers_load: removed computers included
DELIMITER //
CREATE PROCEDURE `usp_computers_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT computer_id, computer_uuid, parent_id, parent_uuid, computer_name, computer_comment, muted, removed,
        computer_type
        FROM tbl_computers WHERE computer_uuid = _uuid;
END//
DELIMITER ;
-- usp_computers_load_all
DELIMITER //
CREATE PROCEDURE `usp_computers_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT computer_id, computer_uuid, parent_id, parent_uuid, computer_name, computer_comment, muted, removed,
        computer_type
        FROM tbl_computers WHERE removed = 0;
END//
DELIMITER ;
-- usp_computers_load_all_with_removed
DELIMITER //
CREATE PROCEDURE `usp_computers_load_all_with_removed`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT computer_uuid, parent_uuid, computer_name, computer_comment, removed FROM tbl_computers;
END//
DELIMITER ;
-- usp_computers_store: a stored computer keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_computers_store`(IN _id INT, IN _uuid BINARY(16), IN _parent_id INT,
    IN _parent_uuid BINARY(16), IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _muted INT, IN _removed INT,
    IN _computer_type INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_computers WHERE computer_uuid = _uuid) THEN
        UPDATE tbl_computers SET parent_id = _parent_id, parent_uuid = _parent_uuid, computer_name = _name,
            computer_comment = _comment, muted = _muted, removed = _removed, computer_type = _computer_type
            WHERE computer_uuid = _uuid;
    ELSE
        INSERT INTO tbl_computers (computer_id, computer_uuid, parent_id, parent_uuid, computer_name,
            computer_comment, muted, removed, computer_type)
            VALUES (_id, _uuid, _parent_id, _parent_uuid, _name, _comment, _muted, _removed, _computer_type);
    END IF;
END//
DELIMITER ;
-- usp_static_groups_load
DELIMITER //
CREATE PROCEDURE `usp_static_groups_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT group_id, group_uuid, parent_id, parent_uuid, group_name, group_comment, removed
        FROM tbl_static_groups WHERE group_uuid = _uuid;
END//
DELIMITER ;
-- usp_static_groups_load_all
DELIMITER //
CREATE PROCEDURE `usp_static_groups_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT group_id, group_uuid, parent_id, parent_uuid, group_name, group_comment, removed
        FROM tbl_static_groups WHERE removed = 0;
END//
DELIMITER ;
-- usp_static_groups_store: a stored group keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_static_groups_store`(IN _id INT, IN _uuid BINARY(16), IN _parent_id INT,
    IN _parent_uuid BINARY(16), IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _removed INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_static_groups WHERE group_uuid = _uuid) THEN
        UPDATE tbl_static_groups SET parent_id = _parent_id, parent_uuid = _parent_uuid, group_name = _name,
            group_comment = _comment, removed = _removed
            WHERE group_uuid = _uuid;
    ELSE
        INSERT INTO tbl_static_groups (group_id, group_uuid, parent_id, parent_uuid, group_name, group_comment,
            removed)
            VALUES (_id, _uuid, _parent_id, _parent_uuid, _name, _comment, _removed);
    END IF;
END//
DELIMITER ;
-- usp_dynamic_groups_get_by_template
DELIMITER //
CREATE PROCEDURE `usp_dynamic_groups_get_by_template`(IN _template_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT group_uuid FROM tbl_dynamic_groups WHERE template_uuid = _template_uuid AND removed = 0;
END//
DELIMITER ;
-- usp_dynamic_groups_load
DELIMITER //
CREATE PROCEDURE `usp_dynamic_groups_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT group_id, group_uuid, parent_id, parent_uuid, group_order, group_name, group_comment, template_id,
        template_uuid, removed
        FROM tbl_dynamic_groups WHERE group_uuid = _uuid;
END//
DELIMITER ;
-- usp_dynamic_groups_load_all
DELIMITER //
CREATE PROCEDURE `usp_dynamic_groups_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT group_id, group_uuid, parent_id, parent_uuid, group_order, group_name, group_comment, template_id,
        template_uuid, removed
        FROM tbl_dynamic_groups WHERE removed = 0;
END//
DELIMITER ;
-- usp_dynamic_groups_store: a stored group keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_dynamic_groups_store`(IN _id INT, IN _uuid BINARY(16), IN _parent_id INT,
    IN _parent_uuid BINARY(16), IN _order INT, IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _template_id INT, IN _template_uuid BINARY(16), IN _removed INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_dynamic_groups WHERE group_uuid = _uuid) THEN
        UPDATE tbl_dynamic_groups SET parent_id = _parent_id, parent_uuid = _parent_uuid, group_order = _order,
            group_name = _name, group_comment = _comment, template_id = _template_id,
            template_uuid = _template_uuid, removed = _removed
            WHERE group_uuid = _uuid;
    ELSE
        INSERT INTO tbl_dynamic_groups (group_id, group_uuid, parent_id, parent_uuid, group_order, group_name,
            group_comment, template_id, template_uuid, removed)
            VALUES (_id, _uuid, _parent_id, _parent_uuid, _order, _name, _comment, _template_id, _template_uuid,
            _removed);
    END IF;
END//
DELIMITER ;
-- usp_dynamic_group_templates_get_by_name
DELIMITER //
CREATE PROCEDURE `usp_dynamic_group_templates_get_by_name`(IN _name VARCHAR(1024) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT template_uuid FROM tbl_dynamic_group_templates WHERE template_name = _name AND removed = 0;
END//
DELIMITER ;
-- usp_dynamic_group_templates_get_all
DELIMITER //
CREATE PROCEDURE `usp_dynamic_group_templates_get_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT template_uuid FROM tbl_dynamic_group_templates WHERE removed = 0;
END//
DELIMITER ;
-- usp_dynamic_group_templates_load: without time filter and references
DELIMITER //
CREATE PROCEDURE `usp_dynamic_group_templates_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT template_id, template_uuid, template_name, template_comment, removed, template_definition
        FROM tbl_dynamic_group_templates WHERE template_uuid = _uuid;
END//
DELIMITER ;
-- usp_dynamic_group_templates_load_with_time_filter: without references
DELIMITER //
CREATE PROCEDURE `usp_dynamic_group_templates_load_with_time_filter`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT template_id, template_uuid, template_name, template_comment, removed, template_definition,
        template_time_filter
        FROM tbl_dynamic_group_templates WHERE template_uuid = _uuid;
END//
DELIMITER ;
-- usp_dynamic_group_templates_load_all: the live templates, without references
DELIMITER //
CREATE PROCEDURE `usp_dynamic_group_templates_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT template_id, template_uuid, template_name, template_comment, removed, template_definition,
        template_time_filter
        FROM tbl_dynamic_group_templates WHERE removed = 0;
END//
DELIMITER ;
-- usp_dgt_load_with_time_filter_and_references: every column of the template
DELIMITER //
CREATE PROCEDURE `usp_dgt_load_with_time_filter_and_references`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT template_id, template_uuid, template_name, template_comment, removed, template_definition,
        template_time_filter, computer_uuid_name_references
        FROM tbl_dynamic_group_templates WHERE template_uuid = _uuid;
END//
DELIMITER ;
-- usp_dynamic_group_templates_store: keeps the time filter and references of a stored template
DELIMITER //
CREATE PROCEDURE `usp_dynamic_group_templates_store`(IN _id INT, IN _uuid BINARY(16),
    IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _removed INT, IN _definition BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_dynamic_group_templates WHERE template_uuid = _uuid) THEN
        UPDATE tbl_dynamic_group_templates SET template_name = _name, template_comment = _comment,
            removed = _removed, template_definition = _definition
            WHERE template_uuid = _uuid;
    ELSE
        INSERT INTO tbl_dynamic_group_templates (template_id, template_uuid, template_name, template_comment,
            removed, template_definition)
            VALUES (_id, _uuid, _name, _comment, _removed, _definition);
    END IF;
END//
DELIMITER ;
-- usp_dynamic_group_templates_store_with_time_filter: keeps the references of a stored template
DELIMITER //
CREATE PROCEDURE `usp_dynamic_group_templates_store_with_time_filter`(IN _id INT, IN _uuid BINARY(16),
    IN _name VARCHAR(1024) CHARACTER SET utf8mb4, IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _removed INT,
    IN _definition BLOB, IN _time_filter BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_dynamic_group_templates WHERE template_uuid = _uuid) THEN
        UPDATE tbl_dynamic_group_templates SET template_name = _name, template_comment = _comment,
            removed = _removed, template_definition = _definition, template_time_filter = _time_filter
            WHERE template_uuid = _uuid;
    ELSE
        INSERT INTO tbl_dynamic_group_templates (template_id, template_uuid, template_name, template_comment,
            removed, template_definition, template_time_filter)
            VALUES (_id, _uuid, _name, _comment, _removed, _definition, _time_filter);
    END IF;
END//
DELIMITER ;
-- usp_dgt_store_with_time_filter_and_references: writes every column but the integer id
DELIMITER //
CREATE PROCEDURE `usp_dgt_store_with_time_filter_and_references`(IN _id INT, IN _uuid BINARY(16),
    IN _name VARCHAR(1024) CHARACTER SET utf8mb4, IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _removed INT,
    IN _definition BLOB, IN _time_filter BLOB,
    IN _computer_uuid_name_references BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_dynamic_group_templates WHERE template_uuid = _uuid) THEN
        UPDATE tbl_dynamic_group_templates SET template_name = _name, template_comment = _comment,
            removed = _removed, template_definition = _definition, template_time_filter = _time_filter,
            computer_uuid_name_references = _computer_uuid_name_references
            WHERE template_uuid = _uuid;
    ELSE
        INSERT INTO tbl_dynamic_group_templates (template_id, template_uuid, template_name, template_comment,
            removed, template_definition, template_time_filter, computer_uuid_name_references)
            VALUES (_id, _uuid, _name, _comment, _removed, _definition, _time_filter,
            _computer_uuid_name_references);
    END IF;
END//
DELIMITER ;
