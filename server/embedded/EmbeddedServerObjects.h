// The suite's server objects in the embedded engine. Programs and tools call
// installEmbeddedServer() once at start; from then on every embedded connection offers the
// stored procedures ovsp_Login, ovsp_Logout, ovsp_WriteLoginHistory and ovsp_CheckPasswordStrength
// and the functions fnov_EncryptPassword and fnov_CheckPassword.
#pragma once

void installEmbeddedServer();
