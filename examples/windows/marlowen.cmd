@ECHO OFF
REM MARLOWEN.CMD: one run of Marlowen, its console appended to a log.
REM Change the folders below to yours (no double quotes: the program takes
REM its argument exactly as typed). Run it after the mailer's sessions, never
REM during one: from the mailer's after-session event, or from the Task
REM Scheduler (see README.TXT). ERRORLEVEL is 0 after a good run and 1 after a
REM failed one or when the log cannot be written; the Task Scheduler shows it
REM as the task's "Last Run Result".
SETLOCAL
SET NET=C:\NET
SET LOG=%NET%\LOG
SET ARGUMENT=%NET%\NETMAIL/%NET%\OUTBOUND/File Robot/.TIC/2

IF NOT EXIST "%LOG%\" MKDIR "%LOG%"
REM Set to 1 first: when the log cannot be opened, the program is not started
REM and the 1 stays.
CMD /C EXIT /B 1
%NET%\MARLOWEN.EXE %ARGUMENT% >> "%LOG%\MARLOWEN.LOG"
IF ERRORLEVEL 1 GOTO TROUBLE
EXIT /B 0

:TROUBLE
SET TROUBLE=%DATE% %TIME% MARLOWEN failed or had no log: %LOG%\MARLOWEN.LOG
ECHO %TROUBLE%
ECHO %TROUBLE% >> "%LOG%\TROUBLE.LOG"
EXIT /B 1
