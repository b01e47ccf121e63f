#!/bin/sh
# The watch's systemd user unit as systemd reads it: systemd-analyze verify
# of one instance, its program the pixdoc-cli just built (verify looks the
# program up); any line it prints (a key it does not know, a value it
# refuses) is a fault.
# Usage: verify_service_unit.sh UNIT_FILE PIXDOC_CLI
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s#/usr/bin/pixdoc-cli#$2#" "$1" >"$work/pixdoc-watch@scans.service"
said=$(systemd-analyze verify --man=no "$work/pixdoc-watch@scans.service" 2>&1) || {
  printf '%s\n' "$said"
  exit 1
}
[ -z "$said" ] || {
  printf '%s\n' "$said"
  exit 1
}
grep -q '^ExecStart=.* watch ' "$1"
