#!/bin/sh
# Puts a fresh copy of a pristine data folder in place before a timed run, and lets the
# copy's writes reach the disk so that they do not overlap the run.
#   restore.sh PRISTINE TARGET
set -e
rm -rf "$2"
cp -a "$1" "$2"
sync
