/****** Object:  StoredProcedure [dbo].[usp_certification_authorities_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_certification_authorities_store]
	@_id int,
	@_uuid binary(16),
	@_subject nvarchar(1024),
	@_comment nvarchar(1024),
	@_valid_from datetime,
	@_valid_to datetime,
	@_removed int,
	@_pfx_blob varbinary(max),
	@_der_blob varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT authority_uuid FROM dbo.tbl_certification_authorities WHERE authority_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_certification_authorities SET authority_subject = @_subject, authority_comment = @_comment, valid_from = ISNULL(@_valid_from, GETDATE()), valid_to = ISNULL(@_valid_to, GETDATE()), removed = @_removed, pfx_blob = @_pfx_blob, der_blob = @_der_blob
			WHERE authority_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_certification_authorities (authority_id, authority_uuid, authority_subject, authority_comment, valid_from, valid_to, removed, pfx_blob, der_blob)
			VALUES (@_id, @_uuid, @_subject, @_comment, ISNULL(@_valid_from, GETDATE()), ISNULL(@_valid_to, GETDATE()), @_removed, @_pfx_blob, @_der_blob)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_certification_authorities_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_certification_authorities_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT authority_id, authority_uuid, authority_subject, authority_comment, valid_from, valid_to, removed, pfx_blob, der_blob FROM dbo.tbl_certification_authorities WHERE authority_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_certification_authorities_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_certification_authorities_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT authority_id, authority_uuid, authority_subject, authority_comment, valid_from, valid_to, removed, pfx_blob, der_blob FROM dbo.tbl_certification_authorities WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_certificates_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_certificates_store]
	@_id int,
	@_uuid binary(16),
	@_comment nvarchar(1024),
	@_subject nvarchar(1024),
	@_issuer nvarchar(1024),
	@_issuer_id int,
	@_issuer_uuid binary(16),
	@_serial_number nvarchar(1024),
	@_product nvarchar(1024),
	@_host nvarchar(1024),
	@_valid_from datetime,
	@_valid_to datetime,
	@_removed int,
	@_issuer_blob varbinary(max),
	@_serial_number_blob varbinary(max),
	@_pfx_blob varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT certificate_uuid FROM dbo.tbl_certificates WHERE certificate_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_certificates SET certificate_comment = @_comment, certificate_subject = @_subject, certificate_issuer = @_issuer, certificate_issuer_id = @_issuer_id, certificate_issuer_uuid = @_issuer_uuid, certificate_serial_number = @_serial_number, certificate_product = @_product, certificate_host = @_host, valid_from = ISNULL(@_valid_from, GETDATE()), valid_to = ISNULL(@_valid_to, GETDATE()), removed = @_removed, certificate_issuer_blob = @_issuer_blob, certificate_serial_number_blob = @_serial_number_blob, certificate_pfx_blob = @_pfx_blob
			WHERE certificate_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_certificates (certificate_id, certificate_uuid, certificate_comment, certificate_subject, certificate_issuer, certificate_issuer_id, certificate_issuer_uuid, certificate_serial_number, certificate_product, certificate_host, valid_from, valid_to, removed, certificate_issuer_blob, certificate_serial_number_blob, certificate_pfx_blob)
			VALUES (@_id, @_uuid, @_comment, @_subject, @_issuer, @_issuer_id, @_issuer_uuid, @_serial_number, @_product, @_host, ISNULL(@_valid_from, GETDATE()), ISNULL(@_valid_to, GETDATE()), @_removed, @_issuer_blob, @_serial_number_blob, @_pfx_blob)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_certificates_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_certificates_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT certificate_id, certificate_uuid, certificate_comment, certificate_subject, certificate_issuer, certificate_issuer_id, certificate_issuer_uuid, certificate_serial_number, certificate_product, certificate_host, valid_from, valid_to, removed, certificate_issuer_blob, certificate_serial_number_blob, certificate_pfx_blob FROM dbo.tbl_certificates WHERE certificate_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_certificates_get_by_serial_number] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_certificates_get_by_serial_number]
	@_serial_number nvarchar(1024)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT certificate_uuid FROM dbo.tbl_certificates WHERE certificate_serial_number = @_serial_number AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_certificate_revocation_list_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_certificate_revocation_list_store]
	@_id int,
	@_uuid binary(16),
	@_comment nvarchar(1024),
	@_subject nvarchar(1024),
	@_issuer nvarchar(1024),
	@_serial_number nvarchar(1024),
	@_revocation_date datetime,
	@_removed int,
	@_issuer_blob varbinary(max),
	@_serial_number_blob varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT revocation_uuid FROM dbo.tbl_certificate_revocation_list WHERE revocation_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_certificate_revocation_list SET revocation_comment = @_comment, certificate_subject = @_subject, certificate_issuer = @_issuer, certificate_serial_number = @_serial_number, revocation_date = ISNULL(@_revocation_date, GETDATE()), removed = @_removed, certificate_issuer_blob = @_issuer_blob, certificate_serial_number_blob = @_serial_number_blob
			WHERE revocation_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_certificate_revocation_list (revocation_id, revocation_uuid, revocation_comment, certificate_subject, certificate_issuer, certificate_serial_number, revocation_date, removed, certificate_issuer_blob, certificate_serial_number_blob)
			VALUES (@_id, @_uuid, @_comment, @_subject, @_issuer, @_serial_number, ISNULL(@_revocation_date, GETDATE()), @_removed, @_issuer_blob, @_serial_number_blob)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_certificate_revocation_list_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_certificate_revocation_list_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT revocation_id, revocation_uuid, revocation_comment, certificate_subject, certificate_issuer, certificate_serial_number, revocation_date, removed, certificate_issuer_blob, certificate_serial_number_blob FROM dbo.tbl_certificate_revocation_list WHERE revocation_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_certificate_revocation_list_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_certificate_revocation_list_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT revocation_id, revocation_uuid, revocation_comment, certificate_subject, certificate_issuer, certificate_serial_number, revocation_date, removed, certificate_issuer_blob, certificate_serial_number_blob FROM dbo.tbl_certificate_revocation_list WHERE removed = 0
END
GO
