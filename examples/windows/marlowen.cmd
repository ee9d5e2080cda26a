@ECHO OFF
REM Runs MARLOWEN from the Task Scheduler after the mailer's session, never during it:
REM the mailer is not locked out. Change the folders to yours. To run it at 5 and 35 minutes past
REM every hour, after polls on the hour and the half hour:
REM   schtasks /Create /TN Marlowen /TR C:\NET\MARLOWEN.CMD /SC HOURLY /ST 00:05
REM   schtasks /Create /TN Marlowen-35 /TR C:\NET\MARLOWEN.CMD /SC HOURLY /ST 00:35
REM The task's "Last Run Result" is 0 after a good run and 1 after a failed one.

C:\NET\MARLOWEN.EXE C:\NET\NETMAIL/C:\NET\OUTBOUND/File Robot/.TIC/2 >> C:\NET\LOG\MARLOWEN.LOG
IF ERRORLEVEL 1 GOTO TROUBLE
EXIT /B 0

:TROUBLE
ECHO %DATE% %TIME% MARLOWEN failed, see C:\NET\LOG\MARLOWEN.LOG >> C:\NET\LOG\TROUBLE.LOG
EXIT /B 1
