# Shared by the install-order tests: installs packages as a sysop would and checks the node that
# the packages leave. Sourced by the tests, which run as root in a testbed of their own.
set -eu

work=${AUTOPKGTEST_TMP:-$(mktemp -d)}
spool=/var/spool/ftn
log=/var/log/ftn/marlowen.log

fail() {
	echo "FAIL: $*"
	exit 1
}

# The testbed starts no services: binkd's package would start its daemon on install.
printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
chmod 755 /usr/sbin/policy-rc.d
if ! apt-cache policy binkd | grep -q 'Candidate: [0-9]'; then
	apt-get update >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt-get update"; }
fi

# apt-get install PACKAGE, as a sysop runs it, its output in $work/PACKAGE.log.
install_any() {
	output=$work/$1.log
	DEBIAN_FRONTEND=noninteractive apt-get install -y "$1" >"$output" 2>&1 ||
		{ cat "$output"; fail "apt-get install $1"; }
}

# The same, and the output must hold no warning (adduser's about a missing home, for one).
install_package() {
	install_any "$1"
	if grep -v '^invoke-rc.d: policy-rc.d denied' "$output" | grep -iE 'warn|error|cannot|denied'
	then
		fail "apt-get install $1 printed the warnings above"
	fi
	sed -n '/^Setting up/,$p' "$output"
}

# The last line that Marlowen's configuration printed points to /etc/default/marlowen.
check_pointer() {
	awk '/^Setting up marlowen / { found = 1; next }
		found && /^(Setting up|Processing triggers) / { exit }
		found { last = $0 }
		END { print last }' "$work/marlowen.log" | grep -q ' /etc/default/marlowen ' ||
		fail "the install does not end with the pointer to /etc/default/marlowen"
}

owned_by_ftn() {  # PATH...: each belongs to the user and group ftn
	for path; do
		[ "$(stat -c %U:%G "$path")" = ftn:ftn ] || fail "$path is $(stat -c %U:%G "$path")"
	done
}

# The node's folders that /etc/default/marlowen names, made by the install.
check_folders() {
	owned_by_ftn $spool $spool/netmail $spool/outbound $spool/files
	[ "$(getent passwd ftn | cut -d: -f6)" = $spool ] || fail "ftn's home is not $spool"
	echo "ok: the folders of the example exist and are ftn's"
}

# binkd's own configuration check, as the user its service runs as: -d reads the whole
# configuration (binkd.inc too) and fails on any error in it (-n always exits with 1).
check_binkd() {
	owned_by_ftn /etc/binkd/binkd.inc $spool/inb $spool/outb
	runuser -u ftn -- binkd -d /etc/binkd/binkd.cfg >"$work/binkd.log" 2>&1 ||
		{ cat "$work/binkd.log"; fail "binkd's configuration check as ftn"; }
	echo "ok: binkd -d /etc/binkd/binkd.cfg passes as ftn"
}

# The service, as systemd starts it: by systemd itself where it is this machine's init;
# elsewhere its command, with the unit's user, umask and log, and its environment file read by
# the shell (single quotes are read alike by both).
run_service() {
	if [ -d /run/systemd/system ]; then
		systemctl start marlowen.service
		return
	fi
	unit=/lib/systemd/system/marlowen.service
	for setting in 'User=ftn' 'Group=ftn' 'UMask=0007' 'EnvironmentFile=-/etc/default/marlowen' \
		'ExecStart=/usr/libexec/marlowen/marlowen-cycle ${MARLOWEN_COMMAND_LINE} $MARLOWEN_BSO_OPTIONS' \
		"StandardOutput=append:$log"; do
		grep -qxF "$setting" $unit || fail "$unit has no line $setting"
	done
	command_line=$(sh -c '. /etc/default/marlowen && printf %s "$MARLOWEN_COMMAND_LINE"')
	bso_options=$(sh -c '. /etc/default/marlowen && printf %s "${MARLOWEN_BSO_OPTIONS-}"')
	# shellcheck disable=SC2086
	(umask 0007 && cd / && runuser -u ftn -g ftn -- /usr/libexec/marlowen/marlowen-cycle \
		"$command_line" $bso_options </dev/null >>$log 2>&1)
}

# The crontab example's command, as cron runs it for ftn: /bin/sh, cron's PATH, no terminal.
# cron mails what it prints: a good run prints nothing.
run_crontab_line() {
	line=$(grep '^5,35 ' /usr/share/doc/marlowen/examples/marlowen.crontab)
	command=$(printf '%s\n' "$line" | cut -d' ' -f6-)
	printed=$(cd $spool && runuser -u ftn -- env -i PATH=/usr/bin:/bin SHELL=/bin/sh \
		HOME=$spool LOGNAME=ftn /bin/sh -c "$command" </dev/null 2>&1) ||
		fail "the crontab line failed: $printed"
	[ -z "$printed" ] || fail "the crontab line printed: $printed"
}

# Sets nothing but the one line of /etc/default/marlowen, to the example its comment gives,
# and runs the node through a whole cycle on the bundled example: the service converts, the
# mailer empties the queue, the crontab line cleans up; then logrotate turns the log, and the
# crontab line still writes it.
check_node() {
	example=$(sed -n "s/^#  *\('.*'\)$/\1/p" /etc/default/marlowen)
	[ -n "$example" ] || fail "no example command line in /etc/default/marlowen"
	LINE="MARLOWEN_COMMAND_LINE=$example" awk \
		'$0 == "MARLOWEN_COMMAND_LINE=" { $0 = ENVIRON["LINE"] } { print }' \
		/etc/default/marlowen >"$work/default" && cat "$work/default" >/etc/default/marlowen
	grep -qxF "MARLOWEN_COMMAND_LINE=$example" /etc/default/marlowen ||
		fail "no line MARLOWEN_COMMAND_LINE= to set"
	cp examples/mail/*.MSG $spool/netmail/
	cp examples/files/* $spool/files/
	chown ftn:ftn $spool/netmail/* $spool/files/*

	run_service || { cat $log; fail "the service failed"; }
	grep -qx 'Finished!' $log || { cat $log; fail "no Finished! in the log"; }
	[ "$(grep -c -- '-->' $log)" -eq 4 ] || { cat $log; fail "not 4 messages converted"; }
	[ -n "$(ls $spool/outbound)" ] || fail "no queue entry"
	owned_by_ftn $spool/outbound/*
	echo "ok: the service converts the example with the one line set"

	for entry in $spool/outbound/*; do : >"$entry"; done
	run_crontab_line
	[ -z "$(ls $spool/outbound)" ] || fail "the clean-up left entries: $(ls $spool/outbound)"
	[ "$(ls $spool/netmail)" = "2.MSG
6.MSG" ] || fail "the clean-up left: $(ls $spool/netmail)"
	[ ! -e $spool/files/NODELIST.TIC ] && [ ! -e $spool/files/WEEKLY.TIC ] ||
		fail "the .TIC files stayed"
	echo "ok: the crontab line cleans up as ftn and appends to $log"

	logrotate -d /etc/logrotate.d/marlowen >"$work/logrotate.log" 2>&1 ||
		{ cat "$work/logrotate.log"; fail "logrotate -d"; }
	if grep -iE 'error|insecure|skipping' "$work/logrotate.log"; then
		fail "logrotate -d reports the above"
	fi
	logrotate -f -s "$work/logrotate.state" /etc/logrotate.d/marlowen ||
		fail "logrotate -f"
	[ "$(stat -c '%U:%G %a' $log)" = "ftn:adm 640" ] ||
		fail "the new log is $(stat -c '%U:%G %a' $log)"
	run_crontab_line
	grep -qx 'Finished!' $log || fail "the crontab line wrote no log after the rotation"
	echo "ok: logrotate -d reports no error; after a rotation the crontab line writes the new log"
}
