#!/bin/sh
# Starts Quillet on a sample reply in a scratch directory, the way a BBS would leave the
# files, and shows what was written when the editor ends.
#   demo.sh QUILLET         local mode: the sysop writes at the console
#   demo.sh QUILLET PORT    a caller: Quillet waits on 127.0.0.1:PORT for a telnet client,
#                           with the sample node's DORINFO1.DEF (examples/node1)
set -e
quillet=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
port=$2
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/quillet-demo.XXXXXX")
cd "$dir"
printf 'Ada Lovelace\r\nCharles Babbage\r\nThe analytical engine\r\n42\r\nGeneral chat\r\nNO\r\n' > MSGINF
# The reply is typed on the empty first line, above the quote.
printf '\r\n CB> Could the engine compose music, do you think?\r\n CB> I have my doubts.\r\n\r\n' > MSGTMP

# The files hold code page 437; a UTF-8 terminal is shown them converted.
show() {
  case "${LC_ALL:-${LC_CTYPE:-$LANG}}" in
    *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) tr -d '\r' < "$1" | iconv -f CP437 -t UTF-8 ;;
    *) tr -d '\r' < "$1" ;;
  esac
}

instruction="Write a reply on the first line, then press Escape and S to send it (C cancels)."
echo "Quillet demo in $dir."
if [ -n "$port" ]; then
  cp "$here/examples/node1/DORINFO1.DEF" .
  echo "Quillet waits for a caller. In another terminal, run:"
  echo "    telnet 127.0.0.1 $port"
  echo "and, as the caller: $instruction"
  echo "Here, as the sysop: Alt-C chats, Shift+Up gives a minute, Escape before the call gives up."
else
  echo "$instruction"
fi
if [ -t 0 ]; then
  printf 'Press Enter to start the editor. '
  read -r _ || true
fi
status=0
if [ -n "$port" ]; then
  PORTICO_COM1="telnet:127.0.0.1:$port" PORTICO_CONSOLE=${PORTICO_CONSOLE:-tty} \
    "$quillet" -D DORINFO1.DEF || status=$?
else
  PORTICO_CONSOLE=${PORTICO_CONSOLE:-tty} "$quillet" -L -USERNAME Ada Lovelace || status=$?
fi
echo
echo "Quillet ended with errorlevel $status. The files it left in $dir:"
for f in MSGINF MSGTMP; do
  echo "--- $f"
  show "$f" || true
done
