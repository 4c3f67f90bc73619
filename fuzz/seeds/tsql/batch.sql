UPDATE 
  Users
SET
  EncryptedPassword = dbo.fnov_EncryptPassword (:Password),  
  PwdLastChanged = GETDATE(),
  PwdChangeNow = 0
WHERE
  UserName = :UserName

SELECT @@ROWCOUNT AS Successful