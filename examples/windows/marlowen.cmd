@ECHO OFF
REM MARLOWEN.CMD: one run of Marlowen, its console appended to a log. With
REM BSO set (binkd, or another mailer that reads a BinkleyTerm-style
REM outbound), MARLOWEN-BSO runs before it (the sent check, so that the
REM messages whose files were sent are cleaned up in this run) and after it
REM (the hand-over of what is queued), the second one even when Marlowen fails.
REM Change the folders below to yours (no double quotes: the program takes
REM its argument exactly as typed). Run it after the mailer's sessions, never
REM during one: from the mailer's after-session event, or from the Task
REM Scheduler (see README.TXT). ERRORLEVEL is 0 after good runs and 1 after a
REM failed one or when the log cannot be written; the Task Scheduler shows it
REM as the task's "Last Run Result".
SETLOCAL
SET NET=C:\NET
SET LOG=%NET%\LOG
SET LOGFILE=%LOG%\MARLOWEN.LOG
SET ARGUMENT=%NET%\NETMAIL/%NET%\OUTBOUND/File Robot/.TIC/2
REM With binkd: its outbound (its domain line) and this node's address, whose
REM zone is the outbound's, such as
REM SET BSO=--outbound C:\BINKD\OUTB --address 2:5047/999
SET BSO=

IF NOT EXIST "%LOG%\" MKDIR "%LOG%"
SET STATUS=0
REM Each step sets 1 first: when the log cannot be opened, the program is not
REM started and the 1 stays.
IF NOT DEFINED BSO GOTO CONVERT
CMD /C EXIT /B 1
%NET%\MARLOWEN-BSO.EXE --sent-only %BSO% "%ARGUMENT%" >> "%LOGFILE%" 2>&1
IF ERRORLEVEL 1 SET STATUS=1
:CONVERT
CMD /C EXIT /B 1
%NET%\MARLOWEN.EXE %ARGUMENT% >> "%LOGFILE%"
IF ERRORLEVEL 1 SET STATUS=1
IF NOT DEFINED BSO GOTO DONE
CMD /C EXIT /B 1
%NET%\MARLOWEN-BSO.EXE %BSO% "%ARGUMENT%" >> "%LOGFILE%" 2>&1
IF ERRORLEVEL 1 SET STATUS=1
:DONE
IF %STATUS%==0 EXIT /B 0

SET TROUBLE=%DATE% %TIME% MARLOWEN failed or had no log: %LOGFILE%
ECHO %TROUBLE%
ECHO %TROUBLE% >> "%LOG%\TROUBLE.LOG"
EXIT /B 1
