#!/bin/sh
# Starts Quillet in local mode on a sample reply in a scratch directory, the way a BBS
# would leave the files, and shows what was written when the editor ends.
set -e
quillet=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dir=$(mktemp -d "${TMPDIR:-/tmp}/quillet-demo.XXXXXX")
cd "$dir"
printf 'Ada Lovelace\r\nCharles Babbage\r\nThe analytical engine\r\n42\r\nGeneral chat\r\nNO\r\n' > MSGINF
printf ' CB> Could the engine compose music, do you think?\r\n CB> I have my doubts.\r\n\r\n' > MSGTMP
echo "Quillet demo in $dir: write a reply, then Escape and S to send it (C cancels)."
status=0
PORTICO_CONSOLE=${PORTICO_CONSOLE:-tty} "$quillet" -L -USERNAME Ada Lovelace || status=$?
echo
echo "Quillet ended with errorlevel $status. The files it left in $dir:"
for f in MSGINF MSGTMP; do
  echo "--- $f"
  tr -d '\r' < "$f" || true
done
