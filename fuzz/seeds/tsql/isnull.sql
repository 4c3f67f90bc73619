SELECT ISNULL((SELECT Office_No FROM EmpMast JOIN Users ON Users.PerNo = EmpMast.PerNo WHERE UserName = :UserName), '') /* c */ -- x
