-- usp_authentication_unanswered_cloning_questions_top: unanswered questions raised more than _days days ago, at most _limit (0: all)
DELIMITER //
CREATE PROCEDURE `usp_authentication_unanswered_cloning_questions_top`(IN _limit INT, IN _days INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF _limit > 0 THEN
        SELECT Answer, ComputerUuid, HardwareUuid, Occurred, UpdatedAt, TargetComputerName, SourceUuid,
            SourceUuid_id, TicketUuid
            FROM tblf_computercloningtickets_status
            WHERE Answer IS NULL AND Occurred < DATE_SUB(NOW(), INTERVAL _days DAY)
            LIMIT _limit;
    ELSE
        SELECT Answer, ComputerUuid, HardwareUuid, Occurred, UpdatedAt, TargetComputerName, SourceUuid,
            SourceUuid_id, TicketUuid
            FROM tblf_computercloningtickets_status
            WHERE Answer IS NULL AND Occurred < DATE_SUB(NOW(), INTERVAL _days DAY);
    END IF;
END//
DELIMITER ;
-- usp_authentication_all_cloning_questions_top: all questions raised more than _days days ago, at most _limit (0: all)
DELIMITER //
CREATE PROCEDURE `usp_authentication_all_cloning_questions_top`(IN _limit INT, IN _days INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF _limit > 0 THEN
        SELECT Answer, ComputerUuid, HardwareUuid, Occurred, UpdatedAt, TargetComputerName, SourceUuid,
            SourceUuid_id, TicketUuid
            FROM tblf_computercloningtickets_status
            WHERE Occurred < DATE_SUB(NOW(), INTERVAL _days DAY)
            LIMIT _limit;
    ELSE
        SELECT Answer, ComputerUuid, HardwareUuid, Occurred, UpdatedAt, TargetComputerName, SourceUuid,
            SourceUuid_id, TicketUuid
            FROM tblf_computercloningtickets_status
            WHERE Occurred < DATE_SUB(NOW(), INTERVAL _days DAY);
    END IF;
END//
DELIMITER ;

