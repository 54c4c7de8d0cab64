-- usp_policies_policy_get_by_name_product
DELIMITER //
CREATE PROCEDURE `usp_policies_policy_get_by_name_product`(IN _policy_name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _policy_product VARCHAR(255) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT policy_uuid FROM tbl_policies
        WHERE policy_name = _policy_name AND policy_product = _policy_product AND removed = 0;
END//
DELIMITER ;
-- usp_policies_policy_get_all_uuids: envelopes of exclusions included
DELIMITER //
CREATE PROCEDURE `usp_policies_policy_get_all_uuids`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT policy_uuid FROM tbl_policies WHERE removed = 0;
END//
DELIMITER ;
-- usp_policies_policy_load
DELIMITER //
CREATE PROCEDURE `usp_policies_policy_load`(IN _policy_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT policy_id, policy_uuid, policy_name, policy_description, policy_product, removed, is_locked,
        envelope_for, policy_data
        FROM tbl_policies WHERE policy_uuid = _policy_uuid;
END//
DELIMITER ;
-- usp_policies_policy_store: a stored policy keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_policies_policy_store`(IN _id INT, IN _uuid BINARY(16),
    IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _description VARCHAR(1024) CHARACTER SET utf8mb4, IN _product VARCHAR(255) CHARACTER SET utf8mb4,
    IN _removed INT, IN _data LONGBLOB,
    IN _is_locked INT, IN _envelope_for INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_policies WHERE policy_uuid = _uuid) THEN
        UPDATE tbl_policies SET policy_name = _name, policy_description = _description, policy_data = _data,
            policy_product = _product, removed = _removed, is_locked = _is_locked, envelope_for = _envelope_for
            WHERE policy_uuid = _uuid;
    ELSE
        INSERT INTO tbl_policies (policy_id, policy_uuid, policy_name, policy_description, policy_product,
            removed, is_locked, envelope_for, policy_data)
            VALUES (_id, _uuid, _name, _description, _product, _removed, _is_locked, _envelope_for, _data);
    END IF;
END//
DELIMITER ;
-- usp_policies_relation_associations_add: no test for an equal row
DELIMITER //
CREATE PROCEDURE `usp_policies_relation_associations_add`(IN _relation_id INT, IN _relation_uuid BINARY(16),
    IN _policy_id INT, IN _policy_uuid BINARY(16), IN _priority INT, IN _assignment_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    INSERT INTO tbl_policies_associations (relation_id, relation_uuid, policy_id, policy_uuid, priority,
        assignment_uuid)
        VALUES (_relation_id, _relation_uuid, _policy_id, _policy_uuid, _priority, _assignment_uuid);
END//
DELIMITER ;
-- usp_policies_relation_associations_clear
DELIMITER //
CREATE PROCEDURE `usp_policies_relation_associations_clear`(IN _relation_id INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_policies_associations WHERE relation_id = _relation_id;
END//
DELIMITER ;
-- usp_policies_relation_associations_load
DELIMITER //
CREATE PROCEDURE `usp_policies_relation_associations_load`(IN _relation_id INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_id, relation_uuid, policy_id, policy_uuid, priority, assignment_uuid
        FROM tbl_policies_associations WHERE relation_id = _relation_id ORDER BY priority ASC;
END//
DELIMITER ;
-- usp_policies_relation_get_by_parent
DELIMITER //
CREATE PROCEDURE `usp_policies_relation_get_by_parent`(IN _parent_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid FROM tbl_policies_relations WHERE parent_uuid = _parent_uuid AND removed = 0;
END//
DELIMITER ;
-- usp_policies_relation_get_by_policy: one row per association
DELIMITER //
CREATE PROCEDURE `usp_policies_relation_get_by_policy`(IN _policy_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT r.relation_uuid, r.relation_type
        FROM tbl_policies_associations a
        JOIN tbl_policies_relations r ON r.relation_id = a.relation_id
        WHERE a.policy_uuid = _policy_uuid AND r.removed = 0;
END//
DELIMITER ;
-- usp_policies_relation_load
DELIMITER //
CREATE PROCEDURE `usp_policies_relation_load`(IN _relation_uuid BINARY(16), IN _relation_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_id, relation_uuid, relation_type, parent_id, parent_uuid, removed
        FROM tbl_policies_relations WHERE relation_uuid = _relation_uuid AND relation_type = _relation_type;
END//
DELIMITER ;
-- usp_policies_relation_store: a stored relation keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_policies_relation_store`(IN _relation_id INT, IN _relation_uuid BINARY(16),
    IN _relation_type INT, IN _parent_id INT, IN _parent_uuid BINARY(16), IN _removed INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_policies_relations WHERE relation_uuid = _relation_uuid) THEN
        UPDATE tbl_policies_relations SET relation_type = _relation_type, parent_id = _parent_id,
            parent_uuid = _parent_uuid, removed = _removed
            WHERE relation_uuid = _relation_uuid;
    ELSE
        INSERT INTO tbl_policies_relations (relation_id, relation_uuid, relation_type, parent_id, parent_uuid,
            removed)
            VALUES (_relation_id, _relation_uuid, _relation_type, _parent_id, _parent_uuid, _removed);
    END IF;
END//
DELIMITER ;
-- usp_exclusions_store: a stored exclusion keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_exclusions_store`(IN _exclusion_id INT, IN _exclusion_uuid BINARY(16),
    IN _criteria VARCHAR(1024) CHARACTER SET utf8mb4, IN _description VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _policy_uuid BINARY(16), IN _policy_id INT,
    IN _user_uuid BINARY(16), IN _exclusion_data BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_exclusions WHERE exclusion_uuid = _exclusion_uuid) THEN
        UPDATE tbl_exclusions SET criteria = _criteria, description = _description, policy_uuid = _policy_uuid,
            policy_id = _policy_id, user_uuid = _user_uuid, exclusion_data = _exclusion_data
            WHERE exclusion_uuid = _exclusion_uuid;
    ELSE
        INSERT INTO tbl_exclusions (exclusion_id, exclusion_uuid, criteria, description, policy_uuid, policy_id,
            user_uuid, exclusion_data)
            VALUES (_exclusion_id, _exclusion_uuid, _criteria, _description, _policy_uuid, _policy_id,
            _user_uuid, _exclusion_data);
    END IF;
END//
DELIMITER ;
