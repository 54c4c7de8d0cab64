-- vw_certificates_peercertificate_gby_serial_number: per serial number, how many current peer-certificate rows report it
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_certificates_peercertificate_gby_serial_number` AS
    SELECT COUNT(*) AS source_uuid_count, SerialNumber AS serial_number
    FROM tblf_certificates_peercertificate_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY SerialNumber;
-- vw_certificates_peercertificate_gby_issuer_sub: the same counts, for the issuer totals
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_certificates_peercertificate_gby_issuer_sub` AS
    SELECT COUNT(SerialNumber) AS serial_number_count, SerialNumber AS serialnumber
    FROM tblf_certificates_peercertificate_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY SerialNumber;
-- vw_certificates_peercertificate_gby_issuer: per issuer, how many current rows report one of its certificates
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_certificates_peercertificate_gby_issuer` AS
    SELECT CAST(SUM(s.serial_number_count) AS UNSIGNED) AS source_uuid_count, c.certificate_issuer_id AS issuer
    FROM tbl_certificates c
    LEFT JOIN vw_certificates_peercertificate_gby_issuer_sub s ON s.serialnumber = c.certificate_serial_number
    GROUP BY c.certificate_issuer_id;
-- vw_certificates_authority_is_present: per certificate, whether its certification authority exists
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_certificates_authority_is_present` AS
    SELECT c.certificate_id,
        CASE WHEN EXISTS (SELECT 1 FROM tbl_certification_authorities a
                          WHERE a.authority_id = c.certificate_issuer_id AND a.removed = 0) THEN 1 ELSE 0 END
            AS is_present
    FROM tbl_certificates c;
-- vw_appliedpolicieslist_status: applied policies with the check of their version against the server version
CREATE OR REPLACE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_appliedpolicieslist_status` AS
    SELECT a.CSN, a.SourceUuid_id, a.SourceUuid, a.Severity, a.Occurred, a.DeltaAction, a.Policy_Order,
        a.Policy_Uuid, a.Policy_Version, a.Parent_Uuid, a.Parent_Type, a.is_history, a.HeldTo, a.sequence_no,
        CAST(CASE WHEN c.object_version = a.Policy_Version THEN 25769803789
                  WHEN c.object_version > a.Policy_Version THEN 25769803791
                  ELSE 25769803790 END AS UNSIGNED) AS Policy_CheckStatus
    FROM tblf_appliedpolicieslist_status a
    JOIN tbl_static_object_changes c ON c.object_uuid = a.Policy_Uuid
    WHERE a.DeltaAction = 1;
-- vw_policies: every ordinary policy, removed ones included
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_policies` AS
    SELECT policy_id, policy_uuid, policy_name, policy_description, removed, policy_product, is_locked
    FROM tbl_policies
    WHERE envelope_for = 0;
-- vw_policies_ext: live ordinary policies once per readable access entry, with the user of the latest change
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_policies_ext` AS
    SELECT p.policy_id, p.policy_uuid, p.policy_name, p.policy_description, p.policy_product,
        p.is_locked AS policy_is_locked, c.created_timestamp AS policy_created_timestamp,
        c.transaction_timestamp AS policy_modified_timestamp,
        u.user_id, u.user_uuid, u.user_login AS user_name, u.user_full_name, u.native AS user_native,
        CASE WHEN u.user_id IS NULL THEN 1 ELSE 0 END AS user_is_removed,
        acl.user_uuid AS acl_user_uuid, acl.read_access AS acl_read_access, acl.use_access AS acl_use_access,
        acl.write_access AS acl_write_access, acl.group_uuid AS acl_group_uuid,
        CASE WHEN p.target_hash IS NULL OR p.target_hash = UNHEX(REPEAT('00', 32)) THEN 0 ELSE 1 END
            AS policy_has_associated_target
    FROM tbl_policies p
    JOIN tbl_objects_acl acl ON acl.object_id = p.policy_id AND acl.object_type = 80 AND acl.read_access = 1
    JOIN tbl_static_object_changes c ON c.object_uuid = p.policy_uuid AND c.object_type = 80
    LEFT JOIN tbl_security_users u ON u.user_uuid = c.user_uuid AND u.removed = 0
    WHERE p.removed = 0 AND p.envelope_for = 0;
-- vw_not_assigned_policies: live policies of any kind without an assignment
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_not_assigned_policies` AS
    SELECT DISTINCT p.policy_id, p.policy_uuid, NULL AS target_uuid, CAST(NULL AS CHAR(1)) AS target_name,
        CAST(NULL AS CHAR(1)) AS target_description, 0 AS relation_type, 0 AS priority,
        NULL AS association_policy_uuid, NULL AS assignment_uuid
    FROM tbl_policies p
    WHERE p.removed = 0
        AND NOT EXISTS (SELECT 1 FROM tbl_policies_associations a WHERE a.policy_id = p.policy_id);
-- vw_policies_associations_relations: policy assignments through relations that are not removed
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_policies_associations_relations` AS
    SELECT r.relation_id, r.relation_uuid, r.relation_type, r.parent_id, r.parent_uuid, r.removed, a.policy_uuid,
        a.policy_id, a.priority, a.assignment_uuid
    FROM tbl_policies_associations a
    JOIN tbl_policies_relations r ON r.relation_id = a.relation_id
    WHERE r.removed = 0;
-- vw_exclusions_ext: exclusions once per readable access entry, with the user of the latest change
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_exclusions_ext` AS
    SELECT e.exclusion_id, e.exclusion_uuid, e.criteria AS exclusion_criteria,
        e.description AS exclusion_description, e.policy_id AS transport_policy_id,
        e.policy_uuid AS transport_policy_uuid, c.created_timestamp AS exclusion_created_timestamp,
        c.transaction_timestamp AS exclusion_modified_timestamp,
        u.user_id, u.user_uuid, u.user_login AS user_name, u.user_full_name, u.native AS user_native,
        CASE WHEN u.user_id IS NULL THEN 1 ELSE 0 END AS user_is_removed,
        acl.user_uuid AS acl_user_uuid, acl.read_access AS acl_read_access, acl.use_access AS acl_use_access,
        acl.write_access AS acl_write_access, acl.group_uuid AS acl_group_uuid
    FROM tbl_exclusions e
    JOIN tbl_objects_acl acl ON acl.object_id = e.exclusion_id AND acl.object_type = 140 AND acl.read_access = 1
    JOIN tbl_static_object_changes c ON c.object_uuid = e.exclusion_uuid AND c.object_type = 140
    LEFT JOIN tbl_security_users u ON u.user_uuid = c.user_uuid AND u.removed = 0;
-- vw_groups: every static and dynamic group that is not removed
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_groups` AS
    SELECT group_uuid, group_id, parent_uuid, parent_id, group_name, group_comment, 1 AS group_type,
        0 AS group_order
    FROM tbl_static_groups WHERE removed = 0
    UNION ALL
    SELECT group_uuid, group_id, parent_uuid, parent_id, group_name, group_comment, 2 AS group_type, group_order
    FROM tbl_dynamic_groups WHERE removed = 0;
-- vw_targets: every static group, dynamic group and computer that is not removed, as policy targets
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_targets` AS
    SELECT group_uuid AS target_uuid, group_id AS target_id, parent_uuid, parent_id, group_name AS target_name,
        group_comment AS target_comment, 81 AS target_type, group_id
    FROM tbl_static_groups WHERE removed = 0
    UNION ALL
    SELECT group_uuid AS target_uuid, group_id AS target_id, parent_uuid, parent_id, group_name AS target_name,
        group_comment AS target_comment, 82 AS target_type, group_id
    FROM tbl_dynamic_groups WHERE removed = 0
    UNION ALL
    SELECT computer_uuid AS target_uuid, computer_id AS target_id, parent_uuid, parent_id,
        computer_name AS target_name, computer_comment AS target_comment, 83 AS target_type, parent_id AS group_id
    FROM tbl_computers WHERE removed = 0;
