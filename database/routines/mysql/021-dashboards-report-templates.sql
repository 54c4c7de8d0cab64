-- usp_dashboards_store: a stored record keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_dashboards_store`(IN _id INT, IN _uuid BINARY(16), IN _user_uuid BINARY(16), IN _removed INT,
    IN _dashboards_data BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_dashboards WHERE dashboards_uuid = _uuid) THEN
        UPDATE tbl_dashboards SET user_uuid = _user_uuid, dashboards_data = _dashboards_data, removed = _removed
            WHERE dashboards_uuid = _uuid;
    ELSE
        INSERT INTO tbl_dashboards (dashboards_id, dashboards_uuid, user_uuid, removed, dashboards_data)
            VALUES (_id, _uuid, _user_uuid, _removed, _dashboards_data);
    END IF;
END//
DELIMITER ;
-- usp_dashboards_load
DELIMITER //
CREATE PROCEDURE `usp_dashboards_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT dashboards_id, dashboards_uuid, user_uuid, removed, dashboards_data FROM tbl_dashboards
        WHERE dashboards_uuid = _uuid;
END//
DELIMITER ;
-- usp_dashboards_get_uuid_by_user
DELIMITER //
CREATE PROCEDURE `usp_dashboards_get_uuid_by_user`(IN _user_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT dashboards_uuid FROM tbl_dashboards WHERE user_uuid = _user_uuid AND removed = 0;
END//
DELIMITER ;
-- usp_dashboards_default_get
DELIMITER //
CREATE PROCEDURE `usp_dashboards_default_get`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT dashboards_data FROM tbl_dashboards_default;
END//
DELIMITER ;
-- usp_dashboards_default_set: the table holds the default record in one row
DELIMITER //
CREATE PROCEDURE `usp_dashboards_default_set`(IN _dashboards_data BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_dashboards_default) THEN
        UPDATE tbl_dashboards_default SET dashboards_data = _dashboards_data;
    ELSE
        INSERT INTO tbl_dashboards_default (dashboards_data) VALUES (_dashboards_data);
    END IF;
END//
DELIMITER ;
-- usp_report_template_category_store: the integer id follows the caller
DELIMITER //
CREATE PROCEDURE `usp_report_template_category_store`(IN _id INT, IN _uuid BINARY(16),
    IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _removed INT)
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_report_template_categories WHERE category_uuid = _uuid) THEN
        UPDATE tbl_report_template_categories SET category_id = _id, category_uuid = _uuid, category_name = _name,
            category_comment = _comment, removed = _removed
            WHERE category_uuid = _uuid;
    ELSE
        INSERT INTO tbl_report_template_categories (category_id, category_uuid, category_name, category_comment,
            removed)
            VALUES (_id, _uuid, _name, _comment, _removed);
    END IF;
END//
DELIMITER ;
-- usp_report_template_category_load
DELIMITER //
CREATE PROCEDURE `usp_report_template_category_load`(IN _uuid BINARY(16))
    SQL SECURITY INVOKER
BEGIN
    SELECT category_id, category_uuid, category_name, category_comment, removed
        FROM tbl_report_template_categories WHERE category_uuid = _uuid;
END//
DELIMITER ;
-- usp_report_template_category_get_by_name
DELIMITER //
CREATE PROCEDURE `usp_report_template_category_get_by_name`(IN _name VARCHAR(1024) CHARACTER SET utf8mb4)
    SQL SECURITY INVOKER
BEGIN
    SELECT category_uuid FROM tbl_report_template_categories WHERE category_name = _name AND removed = 0;
END//
DELIMITER ;
-- usp_report_template_store: the integer id follows the caller
DELIMITER //
CREATE PROCEDURE `usp_report_template_store`(IN _id INT, IN _uuid BINARY(16), IN _category_uuid BINARY(16),
    IN _name VARCHAR(1024) CHARACTER SET utf8mb4, IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _charttype INT,
    IN _removed INT, IN _data BLOB)
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_report_templates WHERE template_uuid = _uuid) THEN
        UPDATE tbl_report_templates SET template_id = _id, template_uuid = _uuid, category_uuid = _category_uuid,
            template_name = _name, template_comment = _comment, template_charttype = _charttype,
            removed = _removed, template_data = _data
            WHERE template_uuid = _uuid;
    ELSE
        INSERT INTO tbl_report_templates (template_id, template_uuid, category_uuid, template_name,
            template_comment, template_charttype, removed, template_data)
            VALUES (_id, _uuid, _category_uuid, _name, _comment, _charttype, _removed, _data);
    END IF;
END//
DELIMITER ;
-- usp_report_template_load
DELIMITER //
CREATE PROCEDURE `usp_report_template_load`(IN _uuid BINARY(16))
    SQL SECURITY INVOKER
BEGIN
    SELECT template_id, template_uuid, category_uuid, template_name, template_comment, template_charttype,
        removed, template_data
        FROM tbl_report_templates WHERE template_uuid = _uuid;
END//
DELIMITER ;
-- usp_report_template_get_all
DELIMITER //
CREATE PROCEDURE `usp_report_template_get_all`()
    SQL SECURITY INVOKER
BEGIN
    SELECT template_id, template_uuid, category_uuid, template_name, template_comment, template_charttype,
        removed, template_data
        FROM tbl_report_templates WHERE removed = 0;
END//
DELIMITER ;
-- usp_report_template_get_by_name
DELIMITER //
CREATE PROCEDURE `usp_report_template_get_by_name`(IN _name VARCHAR(1024) CHARACTER SET utf8mb4)
    SQL SECURITY INVOKER
BEGIN
    SELECT template_uuid FROM tbl_report_templates WHERE template_name = _name AND removed = 0;
END//
DELIMITER ;
-- usp_report_template_get_by_category: the live templates, also of a removed category
DELIMITER //
CREATE PROCEDURE `usp_report_template_get_by_category`(IN _category_uuid BINARY(16))
    SQL SECURITY INVOKER
BEGIN
    SELECT template_uuid FROM tbl_report_templates WHERE category_uuid = _category_uuid AND removed = 0;
END//
DELIMITER ;
